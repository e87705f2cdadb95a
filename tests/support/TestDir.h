#pragma once
// A temporary folder for one test: files, folders, links and times in one line each.
//
//   TestDir d;
//   d.file("a/b.txt", "hello");                 // makes a/ on the way
//   d.dir("empty");
//   d.link("l", "a/b.txt");                      // symbolic link, target as given
//   d.setTime("a/b.txt", QDateTime(...));        // modification (and access) time
//   d.abs("a/b.txt")                             // absolute path
//
// The folder and everything in it are removed when the fixture goes away, even if a test
// made parts of it read-only.

#include <QDateTime>
#include <QString>
#include <QByteArray>

class TestDir {
public:
    TestDir();
    ~TestDir();
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    const QString &path() const { return m_path; }
    QString abs(const QString &rel) const;

    QString file(const QString &rel, const QByteArray &content = {});
    QString dir(const QString &rel);
    QString link(const QString &rel, const QString &target);
    QString hardLink(const QString &rel, const QString &existingRel);
    void setTime(const QString &rel, const QDateTime &modified);
    void setMode(const QString &rel, unsigned mode);
    QByteArray read(const QString &rel) const;
    bool exists(const QString &rel) const;   // lstat: a dangling link exists

private:
    QString m_path;
};

// The root made by the test main for this process: HOME and the XDG folders live below it.
QString testRoot();
