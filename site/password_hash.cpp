#include "site/password_hash.h"

#include "support/base64.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

constexpr std::string_view kScheme = "$pbkdf2-sha256$";
// About 14 ms here: a wrong password costs the one server thread that long,
// so this is kept below current advice for servers with threads to spare.
constexpr uint32_t kIterations = 100'000;
// Hand-edited counts beyond this would stall the server for minutes.
constexpr uint32_t kMaxIterations = 10'000'000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kMinSaltBytes = 8;
constexpr size_t kMaxSaltBytes = 64;
constexpr size_t kHashBytes = 32;

struct HashForm {
    uint32_t iterations = 0;
    std::string salt;
    std::string hash;
};

std::string Derive(std::string_view password, std::string_view salt, uint32_t iterations)
{
    std::string hash(kHashBytes, '\0');
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, salt.size(),
                       reinterpret_cast<const uint8_t*>(salt.data()), kHashBytes,
                       reinterpret_cast<uint8_t*>(hash.data()));
    return hash;
}

// The next "$"-ended field, or the rest for the last one.
std::string_view TakeField(std::string_view& text)
{
    size_t dollar = text.find('$');
    std::string_view field = text.substr(0, dollar);
    text = dollar == std::string_view::npos ? std::string_view() : text.substr(dollar + 1);
    return field;
}

std::optional<HashForm> ReadHashForm(std::string_view stored)
{
    if (stored.size() <= kMaxPasswordChars || !stored.starts_with(kScheme))
        return std::nullopt;
    stored.remove_prefix(kScheme.size());
    std::string_view count = TakeField(stored);
    std::string_view salt = TakeField(stored);
    std::string_view hash = stored;
    HashForm form;
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), form.iterations);
    if (error != std::errc() || end != count.data() + count.size() || form.iterations == 0 ||
        form.iterations > kMaxIterations)
        return std::nullopt;
    if (!Base64Decode(salt, form.salt) || form.salt.size() < kMinSaltBytes || form.salt.size() > kMaxSaltBytes)
        return std::nullopt;
    if (!Base64Decode(hash, form.hash) || form.hash.size() != kHashBytes)
        return std::nullopt;
    return form;
}

}  // namespace

std::string RandomBytes(size_t count)
{
    std::string bytes(count, '\0');
    UniqueFd device;  // only where getrandom is not allowed
    for (size_t got = 0; got < count;) {
        ssize_t now = ::getrandom(bytes.data() + got, count - got, 0);
        if (now < 0 && errno != EINTR) {
            if (!device)
                device.reset(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
            now = device ? ::read(device.get(), bytes.data() + got, count - got) : -1;
            if (now <= 0 && errno != EINTR)
                std::abort();  // no randomness at all: salts would repeat
        }
        if (now > 0)
            got += static_cast<size_t>(now);
    }
    return bytes;
}

std::string HashPassword(std::string_view password)
{
    password = password.substr(0, kMaxPasswordChars);
    std::string salt = RandomBytes(kSaltBytes);
    return std::string(kScheme) + std::to_string(kIterations) + "$" + Base64Encode(salt) + "$" +
           Base64Encode(Derive(password, salt, kIterations));
}

bool IsPasswordHash(std::string_view stored)
{
    return ReadHashForm(stored).has_value();
}

bool PasswordMatches(std::string_view password, std::string_view stored)
{
    std::optional<HashForm> form = ReadHashForm(stored);
    if (!form)
        return password == stored;
    std::string hash = Derive(password, form->salt, form->iterations);
    return memeql_sec(hash.data(), form->hash.data(), kHashBytes) != 0;
}

std::string_view UnknownNameHash()
{
    // A hash of all zero bytes: finding a password that derives it is as
    // hard as reversing the hash.
    static const std::string kStandIn = std::string(kScheme) + std::to_string(kIterations) + "$" +
                                        Base64Encode(std::string(kSaltBytes, '\x5a')) + "$" +
                                        Base64Encode(std::string(kHashBytes, '\0'));
    return kStandIn;
}
