// The server's context follows its files: a renewal is taken up, a broken
// one keeps the running context and is told once, and connections started
// before a change finish on what they started with.
#include "support/tls/watched_tls_context.h"

#include "tests/support/tls/tls_test_support.h"

using namespace tls_testing;
using testing_support::TempFolder;
using Change = WatchedTlsContext::Change;

namespace {

std::string FingerprintOf(const PemPair& pair)
{
    return Sha256Fingerprint(*ReadCertificate(pair.certificate));
}

class WatchedTlsContextTest : public ::testing::Test {
protected:
    WatchedTlsContextTest() : first_(MakePair()), files_(WritePair(folder_, first_)), watched_(files_) {}

    void Install(const PemPair& pair)
    {
        WriteVersion(files_.certificate, pair.certificate);
        WriteVersion(files_.privateKey, pair.privateKey);
    }
    std::string Fingerprint() const { return watched_.current() ? watched_.current()->fingerprint() : ""; }

    TempFolder folder_;
    PemPair first_;
    TlsFiles files_;
    WatchedTlsContext watched_;
    const time_t now_ = std::time(nullptr);
};

}  // namespace

TEST_F(WatchedTlsContextTest, RenewalIsTakenUpAndUnchangedFilesAreLeftAlone)
{
    ASSERT_TRUE(watched_.Load(now_)) << watched_.error();
    EXPECT_EQ(Fingerprint(), FingerprintOf(first_));
    const TlsServerContext* loaded = watched_.current();
    for (int look = 0; look < 3; ++look)
        EXPECT_EQ(watched_.Refresh(now_), Change::None);
    EXPECT_EQ(watched_.current(), loaded);

    const PemPair renewed = MakePair();
    Install(renewed);
    EXPECT_EQ(watched_.Refresh(now_), Change::Replaced);
    EXPECT_EQ(Fingerprint(), FingerprintOf(renewed));
    EXPECT_EQ(watched_.Refresh(now_), Change::None);
}

// Certificate first, key a moment later, as renewal tools write them: the
// look that falls between them reports nothing.
TEST_F(WatchedTlsContextTest, RenewalCaughtHalfwayIsNotReported)
{
    ASSERT_TRUE(watched_.Load(now_));
    const PemPair renewed = MakePair();
    WriteVersion(files_.certificate, renewed.certificate);
    EXPECT_EQ(watched_.Refresh(now_), Change::None);
    EXPECT_EQ(Fingerprint(), FingerprintOf(first_));
    WriteVersion(files_.privateKey, renewed.privateKey);
    EXPECT_EQ(watched_.Refresh(now_), Change::Replaced);
    EXPECT_EQ(Fingerprint(), FingerprintOf(renewed));
}

TEST_F(WatchedTlsContextTest, BrokenFilesKeepTheContextAndAreToldOnce)
{
    ASSERT_TRUE(watched_.Load(now_));
    WriteVersion(files_.privateKey, MakePair().privateKey);
    EXPECT_EQ(watched_.Refresh(now_), Change::None);  // perhaps halfway
    EXPECT_EQ(watched_.Refresh(now_), Change::Kept);
    EXPECT_EQ(watched_.error(), "The private key in \"" + files_.privateKey +
                                    "\" does not belong to the certificate in \"" + files_.certificate + "\".");
    for (int look = 0; look < 3; ++look)
        EXPECT_EQ(watched_.Refresh(now_), Change::None);
    EXPECT_EQ(Fingerprint(), FingerprintOf(first_));

    // The context kept still serves.
    TlsTestClient client({.trustedPem = first_.certificate});
    std::optional<TlsSession> server = TlsSession::OverSocket(*watched_.current(), client.serverFd());
    ASSERT_TRUE(server);
    EXPECT_EQ(RunHandshake(*server, client).server, TlsStatus::Done);

    // Broken again differently: told again.
    WriteVersion(files_.certificate, "garbage");
    EXPECT_EQ(watched_.Refresh(now_), Change::None);
    EXPECT_EQ(watched_.Refresh(now_), Change::Kept);

    const PemPair mended = MakePair();
    Install(mended);
    EXPECT_EQ(watched_.Refresh(now_), Change::Replaced);
    EXPECT_EQ(Fingerprint(), FingerprintOf(mended));
    EXPECT_EQ(watched_.error(), "");
}

TEST_F(WatchedTlsContextTest, FilesMissingAtFirstAreTakenUpWhenTheyCome)
{
    ::unlink(files_.certificate.c_str());
    EXPECT_FALSE(watched_.Load(now_));
    EXPECT_EQ(watched_.error(), "The certificate file \"" + files_.certificate + "\" does not exist.");
    EXPECT_EQ(watched_.current(), nullptr);
    EXPECT_EQ(watched_.Refresh(now_), Change::None);  // the first failure was the caller's to tell

    Install(first_);
    EXPECT_EQ(watched_.Refresh(now_), Change::Replaced);
    EXPECT_EQ(Fingerprint(), FingerprintOf(first_));
}

// A connection whose handshake began before the swap ends it with the old
// certificate; the next one gets the new.
TEST_F(WatchedTlsContextTest, SessionsStartedBeforeAChangeKeepTheirContext)
{
    ASSERT_TRUE(watched_.Load(now_));
    TlsTestClient before({.trustedPem = first_.certificate});
    std::optional<TlsSession> oldSession = TlsSession::OverSocket(*watched_.current(), before.serverFd());
    ASSERT_TRUE(oldSession);

    const PemPair renewed = MakePair();
    Install(renewed);
    ASSERT_EQ(watched_.Refresh(now_), Change::Replaced);

    EXPECT_EQ(RunHandshake(*oldSession, before).server, TlsStatus::Done);
    UniqueX509 seen(SSL_get1_peer_certificate(before.ssl()));
    ASSERT_TRUE(seen);
    EXPECT_EQ(Sha256Fingerprint(*seen), FingerprintOf(first_));

    TlsTestClient after({.trustedPem = renewed.certificate});
    std::optional<TlsSession> newSession = TlsSession::OverSocket(*watched_.current(), after.serverFd());
    ASSERT_TRUE(newSession);
    EXPECT_EQ(RunHandshake(*newSession, after).server, TlsStatus::Done);
}
