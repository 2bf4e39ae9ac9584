// Several QTest classes in one test program: each source names its class
// with KX_QTEST_CLASS in place of QTEST_MAIN, and the program runs the class
// its first argument names (tests/qt_test_main.cpp). ctest keeps one test,
// and one process, per class; the build links one program, not one a class.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

struct QtTestClass {
    std::unique_ptr<QObject> (*make)();
    bool guiless;  // run under a QCoreApplication, as QTEST_GUILESS_MAIN does
};

std::map<std::string, QtTestClass>& QtTestClasses();

struct QtTestClassEntry {
    QtTestClassEntry(const char* name, QtTestClass test) { QtTestClasses().emplace(name, test); }
};

#define KX_QTEST_ENTRY(Class, guiless)          \
    const QtTestClassEntry kQtTestClass##Class( \
        #Class, {[]() -> std::unique_ptr<QObject> { return std::make_unique<Class>(); }, guiless})
#define KX_QTEST_CLASS(Class) KX_QTEST_ENTRY(Class, false)
#define KX_QTEST_GUILESS_CLASS(Class) KX_QTEST_ENTRY(Class, true)
