// The certificate the server makes for itself: its names, its key and
// files, what openssl makes of it, and when the one on disk is reused.
#include "support/tls/self_signed_certificate.h"

#include "tests/support/tls/tls_test_support.h"

#include <functional>

using namespace tls_testing;
using testing_support::TempFolder;

namespace {

const CertificateNames kNames{{"localhost", "myhost"}, {"127.0.0.1", "192.0.2.7", "2001:db8::1"}};

// If stat fails, st stays zeroed and 0 comes back. The inode tells a file rewritten in place from
// one replaced by another.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

}  // namespace

TEST(SelfSignedNames, LocalNamesHostAndEachListeningAddressOnce)
{
    struct Case {
        const char* description;
        std::string hostName;
        std::vector<std::string> addresses;
        std::vector<std::string> dns;
        std::vector<std::string> ips;
    };
    // The names always start with localhost and 127.0.0.1. The host name is added when it is a DNS
    // name other than localhost, ignoring case, and each address is added once by value.
    // Unspecified addresses, the loopback already present and unreadable text are dropped.
    // "2001:db8:0::1" is kept and "2001:db8::1" dropped, because they are the same address.
    const Case cases[] = {
        {"host and addresses",
         "myhost",
         {"192.0.2.7", "2001:db8::1"},
         {"localhost", "myhost"},
         {"127.0.0.1", "192.0.2.7", "2001:db8::1"}},
        {"unspecified, repeated and unreadable addresses left out",
         "myhost.example.org",
         {"0.0.0.0", "::", "127.0.0.1", "192.0.2.7", "192.0.2.7", "2001:db8:0::1", "2001:db8::1", "not an address"},
         {"localhost", "myhost.example.org"},
         {"127.0.0.1", "192.0.2.7", "2001:db8:0::1"}},
        {"host named localhost", "LocalHost", {}, {"localhost"}, {"127.0.0.1"}},
        {"host name that is not a DNS name", "my host!", {}, {"localhost"}, {"127.0.0.1"}},
        {"host name starting like localhost", "local", {}, {"localhost", "local"}, {"127.0.0.1"}},
        {"no host name", "", {}, {"localhost"}, {"127.0.0.1"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        CertificateNames names = SelfSignedNames(test.hostName, test.addresses);
        EXPECT_EQ(names.dnsNames, test.dns);
        EXPECT_EQ(names.ipAddresses, test.ips);
    }
}

TEST(SelfSignedCertificate, MadeForTheNamesAsABrowserWantsIt)
{
    TempFolder folder;
    const time_t now = std::time(nullptr);
    std::string error;
    // now is passed in, so the validity period is computed from a fixed time.
    ASSERT_TRUE(MakeSelfSignedCertificate(folder.path(), kNames, now, error)) << error;
    const TlsFiles files = SelfSignedFiles(folder.path());
    EXPECT_EQ(files.certificate, folder / "Https Certificate.pem");
    EXPECT_EQ(files.privateKey, folder / "Https Key.pem");

    struct stat key {};
    ASSERT_EQ(::stat(files.privateKey.c_str(), &key), 0);
    // & 07777 drops the file-type bits, keeping permissions and the setuid, setgid and sticky
    // bits; the result must be exactly 0600.
    EXPECT_EQ(key.st_mode & 07777, 0600u);
    for (const char* name : {"Https Certificate.pem", "Https Key.pem"})
        EXPECT_TRUE(testing_support::ReadText(folder / name).size() > 0);
    // Exactly two entries, so nothing used while writing is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "no temporary file left";

    // The quotes are needed because the file names contain a space.
    const std::string quoted = "'" + files.certificate + "'";
    std::optional<std::string> extensions = CommandOutput(
        "openssl x509 -noout -ext subjectAltName,basicConstraints,keyUsage,extendedKeyUsage -in " + quoted);
    ASSERT_TRUE(extensions);
    // openssl prints the IPv6 address expanded and in uppercase, hence 2001:DB8:0:0:0:0:0:1.
    for (const char* expected : {"DNS:localhost, DNS:myhost, IP Address:127.0.0.1, IP Address:192.0.2.7, "
                                 "IP Address:2001:DB8:0:0:0:0:0:1",
                                 "CA:FALSE", "Digital Signature", "TLS Web Server Authentication"})
        EXPECT_NE(extensions->find(expected), std::string::npos) << expected << " in " << *extensions;
    std::optional<std::string> keyText = CommandOutput("openssl pkey -noout -text -in '" + files.privateKey + "'");
    ASSERT_TRUE(keyText);
    // The key must be an elliptic-curve key on P-256.
    EXPECT_NE(keyText->find("NIST CURVE: P-256"), std::string::npos) << *keyText;
    // Trusted as it stands, it verifies as a TLS server's certificate.
    EXPECT_TRUE(CommandOutput("openssl verify -CAfile " + quoted + " -purpose sslserver " + quoted));

    UniqueX509 certificate = ReadCertificate(testing_support::ReadText(files.certificate));
    ASSERT_TRUE(certificate);
    // NotAfter lies exactly (kSelfSignedValidityDays − kSelfSignedBackdateDays) days after now, to
    // the second.
    EXPECT_EQ(NotAfter(*certificate) - now, (kSelfSignedValidityDays - kSelfSignedBackdateDays) * kDay);
}

TEST(SelfSignedCertificate, CoversNamesOnlyWhenItListsEveryOne)
{
    UniqueX509 certificate = ReadCertificate(MakePair(kNames).certificate);
    ASSERT_TRUE(certificate);
    // A certificate covers a set when it lists every requested name. DNS names match ignoring case
    // and addresses by value, so "2001:db8:0::1" matches. Neither a subset of kNames nor a parent
    // name covers "sub.myhost".
    EXPECT_TRUE(CoversNames(*certificate, kNames));
    EXPECT_TRUE(CoversNames(*certificate, {{"MYHOST"}, {"2001:db8:0::1"}}));
    EXPECT_FALSE(CoversNames(*certificate, {{"otherhost"}, {}}));
    EXPECT_FALSE(CoversNames(*certificate, {{}, {"192.0.2.8"}}));
    EXPECT_FALSE(CoversNames(*certificate, {{"sub.myhost"}, {}}));
}

// The certificate on disk is kept while it loads, lists the names and has
// time left; anything else gets a new one.
TEST(SelfSignedCertificate, ReusedWhileItStillFits)
{
    const time_t now = std::time(nullptr);
    struct Case {
        const char* description;
        std::function<void(const TlsFiles&)> change;
        CertificateNames names;
        SelfSignedOutcome outcome;
    };
    const Case cases[] = {
        {"unchanged", [](const TlsFiles&) {}, kNames, SelfSignedOutcome::Reused},
        {"an address less", [](const TlsFiles&) {}, {{"localhost"}, {"127.0.0.1"}}, SelfSignedOutcome::Reused},
        {"a new address",
         [](const TlsFiles&) {},
         {kNames.dnsNames, {"127.0.0.1", "192.0.2.8"}},
         SelfSignedOutcome::Made},
        {"a new host name",
         [](const TlsFiles&) {},
         {{"localhost", "newhost"}, kNames.ipAddresses},
         SelfSignedOutcome::Made},
        {"expired",
         [&](const TlsFiles& files) {
             // Valid from 900 days ago until one day ago, so it has already expired.
             PemPair old = MakePair(kNames, now - 900 * kDay, now - kDay);
             WriteVersion(files.privateKey, old.privateKey);
             WriteVersion(files.certificate, old.certificate);
         },
         kNames, SelfSignedOutcome::Made},
        {"expiring within the renewal days",
         [&](const TlsFiles& files) {
             // Expires one day inside the renewal period, so it is replaced before it runs out.
             PemPair old = MakePair(kNames, now - 800 * kDay, now + (kSelfSignedRenewalDays - 1) * kDay);
             WriteVersion(files.privateKey, old.privateKey);
             WriteVersion(files.certificate, old.certificate);
         },
         kNames, SelfSignedOutcome::Made},
        {"key replaced", [](const TlsFiles& files) { WriteVersion(files.privateKey, MakePair().privateKey); }, kNames,
         SelfSignedOutcome::Made},
        {"certificate damaged", [](const TlsFiles& files) { WriteVersion(files.certificate, "damaged"); }, kNames,
         SelfSignedOutcome::Made},
        {"key removed", [](const TlsFiles& files) { ::unlink(files.privateKey.c_str()); }, kNames,
         SelfSignedOutcome::Made},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        TempFolder folder;
        const TlsFiles files = SelfSignedFiles(folder.path());
        std::string error;
        // The folder is empty, so the first call must make a certificate.
        ASSERT_EQ(EnsureSelfSignedCertificate(folder.path(), kNames, now, error), SelfSignedOutcome::Made);
        test.change(files);
        const std::string before = testing_support::ReadText(files.certificate);
        // Captured after the change, so the comparison sees only what the second call does.
        const ino_t inode = InodeOf(files.certificate);

        EXPECT_EQ(EnsureSelfSignedCertificate(folder.path(), test.names, now, error), test.outcome) << error;
        const std::string after = testing_support::ReadText(files.certificate);
        // Reused must mean the same content in the same inode. New content, or the same content
        // written to a new file, counts as made.
        EXPECT_EQ(after == before && InodeOf(files.certificate) == inode, test.outcome == SelfSignedOutcome::Reused);
        // Whatever happened, what is there now loads and fits.
        std::optional<TlsCredentials> loaded = LoadTlsCredentials(files, now, error);
        ASSERT_TRUE(loaded) << error;
        EXPECT_TRUE(CoversNames(*loaded->certificate, test.names));
    }
}

TEST(SelfSignedCertificate, AFolderThatCannotBeMadeIsTold)
{
    TempFolder folder;
    testing_support::WriteText(folder / "file", "x");
    std::string error;
    // "file/data" lies below a regular file, so the folder cannot be made.
    EXPECT_EQ(EnsureSelfSignedCertificate(folder / "file/data", kNames, std::time(nullptr), error),
              SelfSignedOutcome::Failed);
    // The message quotes the folder and ends with the system's text for the failure and a period.
    EXPECT_EQ(error, "The folder \"" + (folder / "file/data") + "\" cannot be made: Not a directory.");
}
