// Loading the server's certificate and key: every problem told in one line
// naming the file, chains and combined files accepted, and the fingerprint
// as openssl prints it.
#include "support/tls/tls_server_context.h"

#include "tests/support/tls/tls_test_support.h"

#include <cstring>
#include <functional>

using namespace tls_testing;
using testing_support::TempFolder;

namespace {

TlsFiles GoodFiles(const TempFolder& folder)
{
    return WritePair(folder, MakePair());
}

// A certificate valid between the two times, with its own key.
TlsFiles FilesValid(const TempFolder& folder, time_t notBefore, time_t notAfter)
{
    return WritePair(folder, MakePair(kLocalNames, notBefore, notAfter));
}

std::string Fill(std::string text, const TlsFiles& files)
{
    for (auto [field, value] : {std::pair{"{cert}", files.certificate}, {"{key}", files.privateKey}}) {
        for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
            text.replace(at, std::strlen(field), value);
    }
    return text;
}

struct LoadFailure {
    const char* description;
    std::function<TlsFiles(const TempFolder&)> setUp;
    const char* message;  // {cert} and {key} stand for the two paths
};

const LoadFailure kLoadFailures[] = {
    {"no certificate set",
     [](const TempFolder& folder) {
         return TlsFiles{"", GoodFiles(folder).privateKey};
     },
     "No certificate file is set."},
    {"certificate missing",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         ::unlink(files.certificate.c_str());
         return files;
     },
     "The certificate file \"{cert}\" does not exist."},
    {"key missing",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         ::unlink(files.privateKey.c_str());
         return files;
     },
     "The private key file \"{key}\" does not exist."},
    {"certificate path leads through a file",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         files.certificate = files.privateKey + "/cert.pem";
         return files;
     },
     "The certificate file \"{cert}\" cannot be read: Not a directory."},
    {"certificate is a folder",
     [](const TempFolder& folder) {
         return TlsFiles{folder.path(), GoodFiles(folder).privateKey};
     },
     "The certificate file \"{cert}\" is not a regular file."},
    {"certificate file too large",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.certificate, std::string(kMaxPemFileBytes + 1, 'A'));
         return files;
     },
     "The certificate file \"{cert}\" is larger than 1 MiB, too large for a certificate file."},
    {"certificate not PEM",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.certificate, "hello\n");
         return files;
     },
     "The certificate file \"{cert}\" holds no PEM certificate (a block beginning \"-----BEGIN CERTIFICATE-----\")."},
    {"certificate block damaged",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.certificate, "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n");
         return files;
     },
     "The certificate file \"{cert}\" holds a damaged PEM certificate."},
    {"chain certificate damaged",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.certificate, testing_support::ReadText(files.certificate) +
                                             "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
         return files;
     },
     "The certificate file \"{cert}\" holds a damaged PEM certificate after the first one."},
    {"key file holds a certificate",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         return TlsFiles{files.certificate, files.certificate};
     },
     "The private key file \"{key}\" holds no PEM private key (a block beginning \"-----BEGIN PRIVATE KEY-----\")."},
    {"key block damaged",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.privateKey, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
         return files;
     },
     "The private key file \"{key}\" holds a damaged or unsupported PEM private key."},
    {"key protected by a passphrase",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         const std::string encrypted = folder / "encrypted.pem";
         EXPECT_TRUE(CommandOutput("openssl pkey -in '" + files.privateKey + "' -aes256 -passout pass:secret -out '" +
                                   encrypted + "'"));
         return TlsFiles{files.certificate, encrypted};
     },
     "The private key file \"{key}\" is protected by a passphrase; the server needs the key without one."},
    {"key of another certificate",
     [](const TempFolder& folder) {
         TlsFiles files = GoodFiles(folder);
         WriteVersion(files.privateKey, MakePair().privateKey);
         return files;
     },
     "The private key in \"{key}\" does not belong to the certificate in \"{cert}\"."},
    {"certificate expired", [](const TempFolder& folder) { return FilesValid(folder, 1575158400, 1577923200); },
     "The certificate in \"{cert}\" expired on 2020-01-02 00:00:00 UTC."},
    {"certificate not valid yet", [](const TempFolder& folder) { return FilesValid(folder, 4070908800, 4102444800); },
     "The certificate in \"{cert}\" is not valid before 2099-01-01 00:00:00 UTC."},
    {"RSA key of 1024 bits",
     [](const TempFolder& folder) {
         TlsFiles files{folder / "weak.pem", folder / "weak.key"};
         EXPECT_TRUE(CommandOutput("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=localhost -days 2 -keyout '" +
                                   files.privateKey + "' -out '" + files.certificate + "'"));
         return files;
     },
     "The certificate in \"{cert}\" cannot be used: ee key too small."},
};

}  // namespace

TEST(TlsServerContextLoad, EachProblemIsToldInOneLineNamingTheFile)
{
    for (const LoadFailure& failure : kLoadFailures) {
        SCOPED_TRACE(failure.description);
        TempFolder folder;
        const TlsFiles files = failure.setUp(folder);
        std::string error;
        EXPECT_FALSE(TlsServerContext::Load(files, std::time(nullptr), error));
        EXPECT_EQ(error, Fill(failure.message, files));
    }
    // And a plain valid pair loads.
    TempFolder folder;
    std::string error;
    EXPECT_TRUE(TlsServerContext::Load(GoodFiles(folder), std::time(nullptr), error)) << error;
}

TEST(TlsServerContextLoad, OneFileMayHoldBothKeyAndCertificate)
{
    TempFolder folder;
    const PemPair pair = MakePair();
    const std::string both = folder / "both.pem";
    WriteVersion(both, pair.privateKey + pair.certificate);
    std::string error;
    std::optional<TlsServerContext> context = TlsServerContext::Load({both, both}, std::time(nullptr), error);
    ASSERT_TRUE(context) << error;

    TlsTestClient client({.trustedPem = pair.certificate});
    std::optional<TlsSession> server = TlsSession::OverSocket(*context, client.serverFd());
    ASSERT_TRUE(server);
    HandshakeOutcome outcome = RunHandshake(*server, client);
    EXPECT_EQ(outcome.server, TlsStatus::Done);
    EXPECT_TRUE(outcome.clientFinished);
}

// Leaf and intermediate in one file: a client that trusts only the root
// verifies the server, which it cannot when the file holds the leaf alone.
TEST(TlsServerContextLoad, ChainFileSendsTheIntermediateAlong)
{
    TempFolder folder;
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    ASSERT_TRUE(CommandOutput(
        "cd '" + folder.path() + "' && openssl req -x509 " + key +
        " -keyout root.key -out root.pem -subj /CN=TestRoot -days 2 && openssl req " + key +
        " -keyout mid.key -out mid.csr -subj /CN=TestIntermediate && printf "
        "'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > mid.ext && openssl x509 -req -in "
        "mid.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -extfile mid.ext -out mid.pem && openssl req " +
        key +
        " -keyout leaf.key -out leaf.csr -subj /CN=localhost && printf 'subjectAltName=DNS:localhost\\n' > leaf.ext "
        "&& openssl x509 -req -in leaf.csr -CA mid.pem -CAkey mid.key -CAcreateserial -days 2 -extfile leaf.ext "
        "-out leaf.pem && cat leaf.pem mid.pem > chain.pem"));
    const std::string root = testing_support::ReadText(folder / "root.pem");

    for (auto [certificate, verifies] : {std::pair{"chain.pem", true}, {"leaf.pem", false}}) {
        SCOPED_TRACE(certificate);
        TlsServerContext context = LoadContext({folder / certificate, folder / "leaf.key"});
        TlsTestClient client({.trustedPem = root});
        std::optional<TlsSession> server = TlsSession::OverSocket(context, client.serverFd());
        ASSERT_TRUE(server);
        HandshakeOutcome outcome = RunHandshake(*server, client);
        EXPECT_EQ(outcome.clientFinished, verifies);
    }
}

TEST(TlsServerContextLoad, FingerprintIsTheOneOpensslPrints)
{
    TempFolder folder;
    const TlsFiles files = GoodFiles(folder);
    std::optional<std::string> printed = CommandOutput("openssl x509 -noout -fingerprint -sha256 -in '" +
                                                       files.certificate + "'");
    ASSERT_TRUE(printed);
    // "sha256 Fingerprint=AB:CD:...\n"
    const std::string expected = printed->substr(printed->find('=') + 1, 95);
    EXPECT_EQ(LoadContext(files).fingerprint(), expected);
    EXPECT_EQ(Sha256Fingerprint(*ReadCertificate(testing_support::ReadText(files.certificate))), expected);
}

// Many certificates in use still have an RSA key: TLS 1.2 then agrees on
// ECDHE with RSA signatures.
TEST(TlsServerContextLoad, RsaCertificateServesBothProtocols)
{
    TempFolder folder;
    const TlsFiles files{folder / "rsa.pem", folder / "rsa.key"};
    ASSERT_TRUE(
        CommandOutput("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -addext "
                      "subjectAltName=DNS:localhost -days 2 -keyout '" +
                      files.privateKey + "' -out '" + files.certificate + "'"));
    TlsServerContext context = LoadContext(files);
    for (auto [maxVersion, cipher] :
         {std::pair{TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256"}, {TLS1_3_VERSION, "TLS_AES_256_GCM_SHA384"}}) {
        SCOPED_TRACE(cipher);
        TlsTestClient client({.maxVersion = maxVersion, .trustedPem = testing_support::ReadText(files.certificate)});
        std::optional<TlsSession> server = TlsSession::OverSocket(context, client.serverFd());
        ASSERT_TRUE(server);
        EXPECT_EQ(RunHandshake(*server, client).server, TlsStatus::Done);
        EXPECT_EQ(server->cipher(), cipher);
    }
}
