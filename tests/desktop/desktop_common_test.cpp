// The plumbing both desktop programs share, on Qt's offscreen platform: the
// single-instance guard and handing a file to the user's editor.
#include "desktop/open_on_desktop.h"
#include "desktop/single_instance.h"
#include "tests/qt_test_classes.h"
#include "tests/temp_profile.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <string>

class DesktopCommonTest : public QObject {
    Q_OBJECT

private slots:
    // A later copy wakes the first; a connection that says nothing (a port
    // scanner, a copy that died while connecting) does not.
    void OnlyTheWakeMessageWakesTheRunningCopy()
    {
        TempProfile profile;
        const QString path = InstanceSocketPath(QStringLiteral("Lanterne"));
        SingleInstance first(path);
        QVERIFY(!first.WakeRunningCopy());
        QVERIFY(first.Listen());
        QSignalSpy woken(&first, &SingleInstance::wakeRequested);

        QLocalSocket silent;
        silent.connectToServer(path);
        QVERIFY(silent.waitForConnected(5000));
        silent.disconnectFromServer();

        SingleInstance second(path);
        QVERIFY(second.WakeRunningCopy());
        QTRY_VERIFY_WITH_TIMEOUT(woken.count() >= 1, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(woken.count(), 1);
    }

    // A socket file left by a copy that crashed wakes nobody and is replaced.
    void ALeftoverSocketFileIsTakenOver()
    {
        TempProfile profile;
        const QString path = InstanceSocketPath(QStringLiteral("Kx_WebServer"));
        profile.Write(path.toStdString(), "");
        SingleInstance copy(path);
        QVERIFY(!copy.WakeRunningCopy());
        QVERIFY(copy.Listen());
        QVERIFY(SingleInstance(path).WakeRunningCopy());
    }

    // Each program has its own socket in the profile folder; a profile
    // folder too deep for a socket's path moves it to the temporary folder.
    void TheSocketLiesInTheProfileFolderWhenItsPathFits()
    {
        TempProfile profile;
        const QString home = QString::fromStdString(profile.home);
        QCOMPARE(InstanceSocketPath(QStringLiteral("Lanterne")), home + QStringLiteral("/Lanterne.instance"));

        const std::string deep = profile.home + "/" + std::string(120, 'd');
        ::setenv("KX_HOME", deep.c_str(), 1);
        const QString moved = InstanceSocketPath(QStringLiteral("Lanterne"));
        QVERIFY2(moved.startsWith(QDir::tempPath() + QStringLiteral("/Lanterne-")), qPrintable(moved));
        QVERIFY(moved != InstanceSocketPath(QStringLiteral("Kx_WebServer")));
        ::setenv("KX_HOME", profile.home.c_str(), 1);
    }

    void EditStartsVisualWithItsArgumentsAndTheFile()
    {
        TempProfile scratch;
        scratch.Write("editor.sh",
                      "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/edited.tmp\"\n"
                      "mv \"$(dirname \"$0\")/edited.tmp\" \"$(dirname \"$0\")/edited\"\n");
        std::filesystem::permissions(scratch.home + "/editor.sh", std::filesystem::perms::owner_all);
        const QByteArray oldVisual = qgetenv("VISUAL");
        qputenv("VISUAL", QByteArray::fromStdString("'" + scratch.home + "/editor.sh' --wait"));
        QVERIFY(OpenOnDesktop("/w/a b.html", DesktopVerb::Edit));
        QTRY_VERIFY(std::filesystem::exists(scratch.home + "/edited"));
        QCOMPARE(QString::fromStdString(scratch.Read("edited")), QStringLiteral("--wait /w/a b.html\n"));
        qputenv("VISUAL", oldVisual);
    }
};

KX_QTEST_CLASS(DesktopCommonTest);
#include "desktop_common_test.moc"
