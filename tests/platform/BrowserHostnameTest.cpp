#include "platform/BrowserHostname.h"

#include "system/AXAttribute.h"
#include "system/fake/FakeDesktop.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(BrowserHostname, NormalizedHostFromAnAddress)
{
    const struct {
        const char *address;
        std::optional<QString> host;
    } cases[] = {
        {"HTTPS://WWW.Example.COM:8443/path/page?q=1#top", QStringLiteral("example.com")},
        {"http://docs.example.org", QStringLiteral("docs.example.org")},
        {"HtTp://news.example.org/", QStringLiteral("news.example.org")},
        {"https://user:secret@example.net/", QStringLiteral("example.net")},
        {"https://www.www.example.com/", QStringLiteral("www.example.com")},
        {"https://www./", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"FILE:///Users/me/notes.txt", std::nullopt},
        {"example.com/path", std::nullopt},
        {"https:///path-only", std::nullopt},
        {"", std::nullopt},
        {"not a url at all", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BrowserHostname::normalizedHostname(QString::fromUtf8(c.address)), c.host)
            << c.address;
    }
}

class HostnameSearch : public ::testing::Test {
protected:
    FakeDesktop desktop;
    const QString browser = QStringLiteral("org.mozilla.firefox");
    qint32 pid = desktop.addApplication(browser, "Firefox");
    AXElement window = desktop.addWindow(pid, {0, 0, 800, 600});
    std::shared_ptr<CancellationFlag> flag = std::make_shared<CancellationFlag>();

    std::optional<QString> read(const QString &bundleID, double deadlineSeconds = 2.0)
    {
        return BrowserHostname::read(desktop, desktop.clock(), window, bundleID,
                                     BrowserHostname::browserBundleIDs(),
                                     desktop.clock().now() + seconds(deadlineSeconds), flag);
    }

    AXElement element(const QString &role, QList<AXElement> children = {})
    {
        return desktop.addElement({{AXAttribute::role, role}, {AXAttribute::children, children}});
    }

    AXElement webArea(const QString &address)
    {
        return desktop.addElement({{AXAttribute::role, QString(AXRoleValue::webArea)},
                                   {AXAttribute::url, QUrl(address)}});
    }

    // A chain of groups below the window with the element at the given depth (1 = a child).
    void placeAtDepth(AXElement leaf, int depth)
    {
        AXElement current = leaf;
        for (int level = depth - 1; level >= 1; --level) {
            current = element(QStringLiteral("AXGroup"), {current});
        }
        desktop.setAttribute(window, AXAttribute::children, QList<AXElement>{current});
    }
};

TEST_F(HostnameSearch, WindowAddressFirstThenDocument)
{
    desktop.setAttribute(window, AXAttribute::url, QUrl("https://www.example.com/a"));
    EXPECT_EQ(read(browser), "example.com");

    desktop.removeAttribute(window, AXAttribute::url);
    desktop.setAttribute(window, AXAttribute::document,
                         QStringLiteral("https://docs.example.org/"));
    EXPECT_EQ(read(browser), "docs.example.org");
    EXPECT_EQ(desktop.messagingTimeout(window), 0.08);

    // Not a browser: nothing is asked at all.
    desktop.clearCalls();
    EXPECT_EQ(read(QStringLiteral("com.example.editor")), std::nullopt);
    EXPECT_TRUE(desktop.calls().isEmpty());
}

TEST_F(HostnameSearch, WebAreaIsFoundDownToDepthThreeButNotFour)
{
    placeAtDepth(webArea("https://deep.example.com/"), 3);
    EXPECT_EQ(read(browser), "deep.example.com");

    placeAtDepth(webArea("https://deeper.example.com/"), 4);
    EXPECT_EQ(read(browser), std::nullopt);
}

TEST_F(HostnameSearch, WebAreaWithoutAHostDoesNotEndTheSearch)
{
    const AXElement inner = webArea("https://inner.example.com/");
    const AXElement outer = desktop.addElement({{AXAttribute::role, QString(AXRoleValue::webArea)},
                                                {AXAttribute::url, QUrl("about:blank")},
                                                {AXAttribute::children, QList<AXElement>{inner}}});
    desktop.setAttribute(window, AXAttribute::children, QList<AXElement>{outer});
    EXPECT_EQ(read(browser), "inner.example.com");
}

TEST_F(HostnameSearch, ExaminesAtMostEightyElements)
{
    // The window and 78 empty groups come first in breadth-first order; the web area is the
    // 80th element examined when there are 78 groups, and out of reach with 79.
    for (int groups : {78, 79}) {
        QList<AXElement> children;
        for (int i = 0; i < groups; ++i) {
            children.append(element(QStringLiteral("AXGroup")));
        }
        children.append(webArea("https://last.example.com/"));
        desktop.setAttribute(window, AXAttribute::children, children);
        EXPECT_EQ(read(browser),
                  groups == 78 ? std::optional<QString>("last.example.com") : std::nullopt)
            << groups;
    }
}

TEST_F(HostnameSearch, StopsAtTheDeadlineAndOnCancellation)
{
    const AXElement group =
        element(QStringLiteral("AXGroup"), {webArea("https://late.example.com/")});
    desktop.setAttribute(window, AXAttribute::children, QList<AXElement>{group});
    // Reading the group's role takes longer than the time left.
    desktop.setReadLatency(group, AXAttribute::role, 0.05);
    EXPECT_EQ(read(browser, 0.04), std::nullopt);
    EXPECT_EQ(read(browser, 1.0), "late.example.com");

    flag->cancel();
    EXPECT_EQ(read(browser), std::nullopt);
}
