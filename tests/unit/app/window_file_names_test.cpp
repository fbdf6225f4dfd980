/*
 * Checks how a window title becomes the stem of its local socket and lock file names. Titles are
 * percent-encoded so that no stem holds a slash, a zero or a leading dot, and distinct titles keep
 * distinct stems. A title whose stem would not fit a socket path under the folder, or that has no
 * UTF-8 form, gets a hashed stem starting "%h" instead. The socket and lock paths join the folder,
 * the stem and a suffix, or are empty when nothing fits.
 */
#include "app/window_file_names.h"

#include <gtest/gtest.h>

#include "platform/local_stream.h"

namespace {

const std::string kFolder = "/run/user/1000/tavrin/";

TEST(WindowFileStem, TitlesBecomeFileNamesThatStayInTheFolderAndKeepTitlesApart)
{
    struct Case {
        std::u16string title;
        std::string stem;
    };
    // Only a leading dot is encoded. The percent sign becomes %25, so "a%2Fb" cannot collide with
    // "a/b". The empty title becomes a bare "%", which no encoded character can yield.
    const Case cases[] = {
        {u"Tavrin", "Tavrin"},
        {u"Morvel 2", "Morvel 2"},
        {u"../x", "%2E.%2Fx"},
        {u"..", "%2E."},
        {u".", "%2E"},
        {u"a/b", "a%2Fb"},
        {u"a%2Fb", "a%252Fb"},
        {u"", "%"},
        {u"a.b.", "a.b."},
        {std::u16string(u"a\0b", 3), "a%00b"},
        {u"tab\there\u0085", "tab%09here%85"},
        {u"\u53F0\u7063", "\xE5\x8F\xB0\xE7\x81\xA3"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowFileStem(c.title, kFolder.size()), c.stem);
    }
}

TEST(WindowFileStem, TitlesTooLongForASocketPathOrWithoutUtf8FormAreHashed)
{
    // 63 characters of three UTF-8 bytes each make 189 bytes, which is too long for a socket path
    // under this folder.
    const std::u16string chinese(63, u'\u53F0');
    const std::string stem = WindowFileStem(chinese, kFolder.size());
    EXPECT_EQ(stem.rfind("%h", 0), 0u);
    EXPECT_EQ(stem.find('/'), std::string::npos);
    EXPECT_EQ(WindowFileStem(chinese, kFolder.size()), stem);
    std::u16string other = chinese;
    other.back() = u'\u7063';
    EXPECT_NE(WindowFileStem(other, kFolder.size()), stem);

    const std::u16string loneSurrogate(1, char16_t{0xD800});
    EXPECT_EQ(WindowFileStem(loneSurrogate, kFolder.size()).rfind("%h", 0), 0u);
    // A lone surrogate is hashed rather than replaced, so it does not share a stem with the
    // replacement character U+FFFD.
    EXPECT_NE(WindowFileStem(loneSurrogate, kFolder.size()), WindowFileStem(u"\uFFFD", kFolder.size()));
}

TEST(WindowFilePaths, FitALocalSocketAndShareTheirStem)
{
    for (const std::u16string& title : {std::u16string(u"../x"), std::u16string(u"a/b"), std::u16string(u""),
                                        std::u16string(63, u'\u53F0'), std::u16string(63, u'/')}) {
        const std::string socket = WindowSocketPathIn(kFolder, title);
        ASSERT_EQ(socket.rfind(kFolder, 0), 0u);
        const std::string name = socket.substr(kFolder.size());
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_EQ(name.find('\0'), std::string::npos) << name;
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_LE(socket.size(), kMaxLocalSocketPathBytes);
        // The lock path replaces the last five characters of the socket name with ".lock", so both
        // files share one stem.
        EXPECT_EQ(InstanceLockPathIn(kFolder, title), kFolder + name.substr(0, name.size() - 5) + ".lock");
    }
}

TEST(WindowFilePaths, NoPathWithoutAFolderOrWhenEvenAHashDoesNotFit)
{
    EXPECT_EQ(WindowSocketPathIn("", u"Tavrin"), "");
    // A folder path of 102 characters leaves no room even for a hashed stem, so both paths come
    // back empty.
    const std::string deep = "/" + std::string(100, 'd') + "/";
    EXPECT_EQ(WindowSocketPathIn(deep, u"Tavrin"), "");
    EXPECT_EQ(InstanceLockPathIn(deep, u"Tavrin"), "");
}

}  // namespace
