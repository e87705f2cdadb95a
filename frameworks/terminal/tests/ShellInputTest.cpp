// What keys, drops, pastes and folder changes send to the shell, checked against a real shell
// where quoting is involved: the shell must read back exactly the original bytes.

#include "ShellInput.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// What bash prints when it runs the script given on its input.

std::string bashReadsScript(const std::string &script)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile")});
    bash.write(script.data(), qint64(script.size()));
    bash.closeWriteChannel();
    bash.waitForFinished();
    return bash.readAllStandardOutput().toStdString();
}

const std::vector<std::string> kAwkwardPaths = {
    "/tmp/plain-name_1.txt",
    "/tmp/a b",
    "/tmp/semi;colon 'quote' \"double\"",
    "/tmp/$HOME `id` $(id) \\back",
    "/tmp/a\x15touch x;#",
    "/tmp/new\nline\rcr\x03" "ctrl",
    "/tmp/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
    "/tmp/not utf8 \xff\xfe",
    "/tmp/esc\x1b[31m",
    "-leading-dash",
};

} // namespace

// Each awkward path, quoted, is one word without control bytes that bash reads back exactly.
static void expectBashReadsBack(std::string (*quote)(std::string_view))
{
    for (const std::string &path : kAwkwardPaths) {
        const std::string word = quote(path);
        EXPECT_FALSE(term::hasControlBytes(word)) << word;
        EXPECT_EQ(bashReadsScript("printf %s " + word + "\n"), path) << word;
    }
}

TEST(ShellInputTest, DroppedPathsAreOneLiteralWordWithoutControlBytes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "no bash";
    expectBashReadsBack(term::quoteDroppedPath);
    // The characters that need no backslash keep none.
    EXPECT_EQ(term::quoteDroppedPath("/a-b_c.d,e:f@g+h"), "/a-b_c.d,e:f@g+h");
    EXPECT_EQ(term::quoteDroppedPath("/x y;z"), "/x\\ y\\;z");
    EXPECT_EQ(term::quoteDroppedPath("a\x15" "b"), "a$'\\x15'b");
}

TEST(ShellInputTest, FolderChangesQuoteEveryByteForTheShellInUse)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "no bash";
    expectBashReadsBack(term::dollarQuoted);
    const std::string line = term::changeDirectoryLine("-bash", "/tmp/a'b");
    EXPECT_EQ(line, " cd -- $'/tmp/a\\'b' && clear\r");
    EXPECT_EQ(term::changeDirectoryLine("dash", "/tmp/a'b"), " cd -- '/tmp/a'\\''b' && clear\r");
    // A shell without $'…' is not given a path it cannot take literally, nor an unknown shell any.
    EXPECT_EQ(term::changeDirectoryLine("dash", "/tmp/a\x15" "b"), "");
    EXPECT_EQ(term::changeDirectoryLine("fish", "/tmp/a"), "");
    EXPECT_EQ(term::changeDirectoryLine("bash", ""), "");
}

TEST(ShellInputTest, PastesLoseControlsAndAreMarkedWhenAsked)
{
    struct Case {
        const char *name;
        std::string text;
        std::string plain;
        std::string bracketed;
    };
    const Case cases[] = {
        {"text", "echo hi", "echo hi", "\x1b[200~echo hi\x1b[201~"},
        {"line breaks become CR", "a\nb\r\nc\rd", "a\rb\rc\rd", "\x1b[200~a\rb\rc\rd\x1b[201~"},
        {"tab kept", "a\tb", "a\tb", "\x1b[200~a\tb\x1b[201~"},
        {"ESC and controls dropped", "a\x1b[201~\x15\x03" "b", "a[201~b", "\x1b[200~a[201~b\x1b[201~"},
        {"UTF-8 kept", "caf\xc3\xa9", "caf\xc3\xa9", "\x1b[200~caf\xc3\xa9\x1b[201~"},
        {"empty", "", "", "\x1b[200~\x1b[201~"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(term::preparePaste(c.text, false), c.plain) << c.name;
        EXPECT_EQ(term::preparePaste(c.text, true), c.bracketed) << c.name;
    }
}

TEST(ShellInputTest, ControlCodesAndKeySequences)
{
    const std::pair<char32_t, int> codes[] = {{'a', 1}, {'C', 3}, {'z', 26}, {'@', 0}, {' ', 0}, {'[', 27},
                                              {'\\', 28}, {']', 29}, {'^', 30}, {'_', 31}, {'?', 127}, {'2', 0},
                                              {'3', 27}, {'8', 127}, {'1', -1}, {'!', -1}};
    for (const auto &[key, code] : codes)
        EXPECT_EQ(term::controlCode(key), code) << char(key);
    EXPECT_EQ(term::specialKeyBytes(term::SpecialKey::Up), "\x1bOA");
    EXPECT_EQ(term::specialKeyBytes(term::SpecialKey::Left), "\x1bOD");
    EXPECT_EQ(term::specialKeyBytes(term::SpecialKey::ForwardDelete), "\x1b[3~");
    EXPECT_EQ(term::specialKeyBytes(term::SpecialKey::PageDown), "\x1b[6~");
    EXPECT_EQ(term::specialKeyBytes(term::SpecialKey::WordRight), "\x1b" "f");
}
