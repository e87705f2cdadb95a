/*
 * Writes small location files of the .desktop, .url and .webloc kinds and checks what ZKWeblocFile
 * makes of each: no object at all, or an object with a URL that is classed as web, server or
 * neither. Each row of the table goes through the same path, from file to descriptor to location
 * object, and the server answer is asked both of the object and of the static call on the
 * descriptor.
 */
#include "ZKWeblocFile.h"

#include "TestDir.h"

#include <gtest/gtest.h>

TEST(ZKWeblocFileTest, ReadsTheThreeFormsAndTellsWebFromServerFromOther)
{
    TestDir d;
    // The suffix and the content must both fit: a URL line in a .txt file, a .desktop file of type
    // Application and a .url file with another section give no object. The javascript and file
    // URLs are still read, but count as neither web nor server.
    const struct {
        const char *name;
        QByteArray body;
        const char *url;   // "" when the file is no location file
        bool http, server;
    } cases[] = {
        {"page.desktop", "[Desktop Entry]\nType=Link\nName=Page\nURL=https://example.org/a?b=c\n", "https://example.org/a?b=c", true, false},
        {"share.desktop", "[Desktop Entry]\nType=Link\nName=Share\nURL=smb://server/share\n", "smb://server/share", false, true},
        {"app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=app\n", "", false, false},
        {"site.url", "[InternetShortcut]\r\nURL=http://example.org/\r\n", "http://example.org/", true, false},
        {"files.URL", "[InternetShortcut]\nurl=sftp://host/home\n", "sftp://host/home", false, true},
        {"other.url", "[Other]\nURL=http://example.org/\n", "", false, false},
        {"script.url", "[InternetShortcut]\nURL=javascript:alert(1)\n", "javascript:alert(1)", false, false},
        {"local.webloc",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>URL</key><string>file:///etc/passwd</string></dict></plist>\n",
         "file:///etc/passwd", false, false},
        {"dav.webloc",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>URL</key><string>davs://h/p</string></dict></plist>\n",
         "davs://h/p", false, true},
        {"junk.webloc", "\x01\x02junk", "", false, false},
        {"page.txt", "URL=https://example.org/\n", "", false, false},
    };
    for (const auto &c : cases) {
        const auto desc = ZKFileDesc::descNoResolve(d.file(QString::fromLatin1(c.name), c.body));
        const ZKWeblocFilePtr w = ZKWeblocFile::weblocWithDesc(desc);
        // An empty expected URL means that no object may come back; the row ends here because the
        // checks below dereference it.
        if (!*c.url) {
            EXPECT_FALSE(w) << c.name;
            continue;
        }
        // A failure here leaves the whole test, so later rows are not run.
        ASSERT_TRUE(w) << c.name;
        EXPECT_EQ(w->URL().toString(), QString::fromLatin1(c.url)) << c.name;
        EXPECT_EQ(w->isHTTPWeblocFile(), c.http) << c.name;
        EXPECT_EQ(w->isServerWeblocFile(), c.server) << c.name;
        EXPECT_EQ(ZKWeblocFile::isServerWeblocFile(desc), c.server) << c.name;
    }
}
