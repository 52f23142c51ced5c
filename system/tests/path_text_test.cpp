/*
 * Checks the path text helpers in three namespaces: path_w32, where backslash, slash and, for the
 * last delimiter, the colon separate; path_posix, where only the slash does; and path, with the
 * shared split, extension, delimiter, file-name, shortening and parent-folder functions. Most
 * checks are tables of input and expected result run in a loop, with the input streamed into the
 * failure message so a failing case names itself. Wide and narrow strings and string_view forms
 * are covered. The view forms are checked to return views into their argument.
 */
#include "system/path_text.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

constexpr auto npos = std::wstring::npos;

// One input and its expected result, shared by the single-argument tables.
struct TextCase {
    std::wstring input;
    std::wstring expected;
};

TEST(PathTextDrive, WindowsDrivesAndUncRoots) {
    // A drive is a letter with a colon, even with no separator after it, or a root of two leading
    // separators, server and share. Three leading separators give no drive, and an empty share
    // after a doubled separator cuts the root just after the server's separator.
    const TextCase cases[] = {
        {L"C:", L"C:"},
        {L"C:\\dir", L"C:"},
        {L"C:x", L"C:"},
        {L"C", L""},
        {L"", L""},
        {L"dir\\file", L""},
        {L"\\dir", L""},
        {L"\\\\server\\share\\dir\\file", L"\\\\server\\share"},
        {L"//server/share/x", L"//server/share"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\\\server", L"\\\\server"},
        {L"\\\\\\server\\share", L""},
        {L"\\\\server\\\\share", L"\\\\server\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_w32::extractFileDrive(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(path_w32::extractFileDrive(std::string("\\\\srv\\sh\\x")), "\\\\srv\\sh");
    // The POSIX forms find no drive, neither a letter with a colon nor a double-slash root.
    EXPECT_EQ(path_posix::extractFileDrive(std::wstring(L"C:\\dir")), L"");
    EXPECT_EQ(path_posix::extractFileDrive(std::string("//server/share")), "");
}

TEST(PathTextDelimiters, FindFirstAndLast) {
    // The search starts at the given index and counts both separator kinds but not the colon; a
    // start at or past the end gives npos.
    EXPECT_EQ(path_w32::findPathDelimiter(std::wstring_view(L"ab\\cd/e"), 0), 2u);
    EXPECT_EQ(path_w32::findPathDelimiter(std::wstring_view(L"ab\\cd/e"), 3), 5u);
    EXPECT_EQ(path_w32::findPathDelimiter(std::wstring_view(L"ab:cd"), 0), npos);
    EXPECT_EQ(path_w32::findPathDelimiter(std::wstring_view(L"ab\\"), 3), npos);
    EXPECT_EQ(path_w32::findPathDelimiter(std::wstring_view(L"ab\\"), 99), npos);
    EXPECT_EQ(path_w32::findPathDelimiter(std::string_view("a/b"), 0), 1u);

    // The last separator includes the colon.
    EXPECT_EQ(path_w32::lastDelimiterPos(std::wstring_view(L"C:file")), 1u);
    EXPECT_EQ(path_w32::lastDelimiterPos(std::wstring_view(L"a/b\\c")), 3u);
    EXPECT_EQ(path_w32::lastDelimiterPos(std::wstring_view(L"abc")), npos);
    EXPECT_EQ(path_w32::lastDelimiterPos(std::string_view("a\\b/c")), 3u);
    // Only the slash counts here: the backslash and colon after it are ordinary characters, so the
    // last delimiter is at 1.
    EXPECT_EQ(path_posix::lastDelimiterPos(std::wstring_view(L"a/b\\c:d")), 1u);
    EXPECT_EQ(path_posix::lastDelimiterPos(std::string_view("a\\b")), std::string::npos);
}

TEST(PathTextDelimiters, RelativeToCurrentFolderAndDepth) {
    // A w32 path is from the current folder when it starts with no separator or colon and has no
    // drive; an empty path counts as one.
    EXPECT_TRUE(path_w32::isPathFromCurrentDir(std::wstring_view(L"")));
    EXPECT_TRUE(path_w32::isPathFromCurrentDir(std::wstring_view(L"dir\\file")));
    EXPECT_FALSE(path_w32::isPathFromCurrentDir(std::wstring_view(L"\\dir")));
    EXPECT_FALSE(path_w32::isPathFromCurrentDir(std::wstring_view(L"/dir")));
    EXPECT_FALSE(path_w32::isPathFromCurrentDir(std::wstring_view(L":x")));
    EXPECT_FALSE(path_w32::isPathFromCurrentDir(std::wstring_view(L"C:x")));
    EXPECT_FALSE(path_w32::isPathFromCurrentDir(std::string_view("C:\\x")));

    // The POSIX form rejects only a leading slash, so a backslash root and a drive letter count as
    // relative.
    EXPECT_TRUE(path_posix::isPathFromCurrentDir(std::wstring_view(L"")));
    EXPECT_TRUE(path_posix::isPathFromCurrentDir(std::wstring_view(L"\\dir")));
    EXPECT_TRUE(path_posix::isPathFromCurrentDir(std::string_view("C:/x")));
    EXPECT_FALSE(path_posix::isPathFromCurrentDir(std::wstring_view(L"/dir")));

    EXPECT_EQ(path_w32::getPathDepth(L""), 0u);
    EXPECT_EQ(path_w32::getPathDepth(L"C:\\a/b\\"), 3u);
    EXPECT_EQ(path_posix::getPathDepth(L"C:\\a/b\\"), 1u);
}

TEST(PathTextSplit, FolderAndFileName) {
    struct Case {
        std::wstring input;
        std::wstring path;
        std::wstring dir;
        std::wstring name;
    };
    // The folder path keeps its trailing separator, while the dir drops it except after a drive
    // root or at a lone root. The name is what follows the last separator, the colon included, so
    // a/b:c splits after the colon.
    const Case cases[] = {
        {L"C:\\dir\\file.txt", L"C:\\dir\\", L"C:\\dir", L"file.txt"},
        {L"C:\\file", L"C:\\", L"C:\\", L"file"},
        {L"C:file", L"C:", L"C:", L"file"},
        {L"\\file", L"\\", L"\\", L"file"},
        {L"/file", L"/", L"/", L"file"},
        {L"dir\\sub\\", L"dir\\sub\\", L"dir\\sub", L""},
        {L"ab\\c", L"ab\\", L"ab", L"c"},
        {L"a/b:c", L"a/b:", L"a/b:", L"c"},
        {L"file", L"", L"", L"file"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::extractFilePath(c.input), c.path) << c.input;
        EXPECT_EQ(path::extractFileDir(c.input), c.dir) << c.input;
        EXPECT_EQ(path::extractFileName(c.input), c.name) << c.input;
    }
}

TEST(PathTextSplit, ViewFormsPointIntoTheirArgument) {
    const std::wstring text = L"C:\\dir\\file.txt";
    const std::wstring_view view(text);
    // The folder view starts at the text's first character, and the name view starts 7 characters
    // in, just after C:\dir\.
    const std::wstring_view folder = path::extractFilePath(view);
    const std::wstring_view name = path::extractFileName(view);
    EXPECT_EQ(folder, L"C:\\dir\\");
    EXPECT_EQ(folder.data(), text.data());
    EXPECT_EQ(name, L"file.txt");
    EXPECT_EQ(name.data(), text.data() + 7);
    EXPECT_TRUE(path::extractFilePath(std::wstring_view(L"file")).empty());
}

TEST(PathTextSplit, NarrowFormsBehaveAlike) {
    // The narrow overloads follow the same rules; addDelimiter and dirPlusFile insert a backslash.
    EXPECT_EQ(path::extractFilePath(std::string("C:\\dir\\f.txt")), "C:\\dir\\");
    EXPECT_EQ(path::extractFileName(std::string("C:\\dir\\f.txt")), "f.txt");
    EXPECT_EQ(path::extractFileDir("C:\\f"), "C:\\");
    EXPECT_EQ(path::extractFileExt("a.b.c"), ".c");
    EXPECT_EQ(path::extractFileNameWoExt("dir.x\\name.tar.gz"), "name.tar");
    EXPECT_EQ(path::changeFileExt("a.txt", "log"), "a.log");
    EXPECT_EQ(path::addDelimiter("dir"), "dir\\");
    EXPECT_EQ(path::removeDelimiter("dir/"), "dir");
    EXPECT_EQ(path::dirPlusFile("dir", "f"), "dir\\f");
}

TEST(PathTextExtension, ExtractAndStrip) {
    // The extension is searched only in the file-name part: a dot in a folder gives empty, and a
    // name that is only an extension (.cfg) returns itself.
    const TextCase ext[] = {
        {L"file.txt", L".txt"}, {L"a.b.c", L".c"},   {L".cfg", L".cfg"},
        {L"file.", L"."},       {L"file", L""},      {L"dir.x\\file", L""},
        {L"C:x.y", L".y"},      {L"dir/x.y/z", L""}, {L"", L""},
    };
    for (const auto& c : ext) {
        EXPECT_EQ(path::extractFileExt(c.input), c.expected) << c.input;
    }
    // The stem drops the folder and the last extension only, so a.b.c keeps a.b, and a path ending
    // in a separator has an empty stem.
    const TextCase stem[] = {
        {L"C:\\dir.d\\name.txt", L"name"},
        {L"name", L"name"},
        {L"a.b.c", L"a.b"},
        {L"dir\\", L""},
    };
    for (const auto& c : stem) {
        EXPECT_EQ(path::extractFileNameWoExt(c.input), c.expected) << c.input;
    }
}

TEST(PathTextExtension, ChangeReplacesAddsOrRemoves) {
    struct Case {
        std::wstring path;
        std::wstring ext;
        std::wstring expected;
    };
    // The last extension of the name is replaced, and a dot is added when the new one lacks it. An
    // empty new extension removes the old one with its dot. A dot in the folder part is left
    // alone, and .cfg is treated as all extension.
    const Case cases[] = {
        {L"a.txt", L"log", L"a.log"},
        {L"a", L".log", L"a.log"},
        {L"a.txt", L"", L"a"},
        {L"a", L"", L"a"},
        {L"dir.d\\a", L"x", L"dir.d\\a.x"},
        {L".cfg", L"ini", L".ini"},
        {L"a.b.c", L".d", L"a.b.d"},
        {L"C:x", L"y", L"C:x.y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::changeFileExt(c.path, c.ext), c.expected) << c.path << L" " << c.ext;
    }
}

TEST(PathTextDelimiters, AddRemoveAndJoin) {
    // An empty path, a bare drive and a path already ending in either separator come back
    // unchanged; otherwise a backslash is appended.
    const TextCase add[] = {
        {L"", L""}, {L"C:", L"C:"}, {L"dir/", L"dir/"}, {L"dir\\", L"dir\\"}, {L"dir", L"dir\\"},
    };
    for (const auto& c : add) {
        EXPECT_EQ(path::addDelimiter(c.input), c.expected) << c.input;
    }
    const TextCase remove[] = {
        {L"C:\\", L"C:\\"},     {L"\\", L"\\"},    {L"a\\", L"a"},   {L"\\\\", L"\\"},
        {L"dir\\\\", L"dir\\"}, {L"dir/", L"dir"}, {L"dir", L"dir"}, {L"", L""},
        {L"C:", L"C:"},
    };
    for (const auto& c : remove) {
        EXPECT_EQ(path::removeDelimiter(c.input), c.expected) << c.input;
    }
    // A backslash is inserted only where addDelimiter would add one: not after an empty folder, a
    // bare drive or an existing separator.
    EXPECT_EQ(path::dirPlusFile(L"", L"f.txt"), L"f.txt");
    EXPECT_EQ(path::dirPlusFile(L"C:", L"f.txt"), L"C:f.txt");
    EXPECT_EQ(path::dirPlusFile(L"C:\\d", L"f.txt"), L"C:\\d\\f.txt");
    EXPECT_EQ(path::dirPlusFile(L"/d/", L"f.txt"), L"/d/f.txt");
}

TEST(PathTextDelimiters, CanonizeWorksInPlace) {
    std::wstring text = L"/a/b\\c/";
    // Slashes are rewritten to backslashes in the string itself, and the same object is returned.
    std::wstring& result = path::canonizeDelimiters(text);
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, L"\\a\\b\\c\\");
}

TEST(PathTextFileNames, Validate) {
    // nullptr means the name is acceptable; colon, tab and spaces pass.
    const wchar_t* valid[] = {L"a:b", L"name.txt", L"tab\there", L" spaced "};
    for (const wchar_t* name : valid) {
        EXPECT_EQ(path::validateFileName(name), nullptr) << name;
    }
    // Each forbidden character sits at index 2, ahead of the later "|", and the result points at
    // it, so the first bad character is reported.
    const std::wstring forbidden = L"\"*/<>?\\|";
    for (const wchar_t c : forbidden) {
        const std::wstring name = std::wstring(L"ab") + c + L"c|";
        EXPECT_EQ(path::validateFileName(name.c_str()), name.c_str() + 2) << name;
    }
    // An empty name fails: the result is the name's own pointer, not nullptr.
    const wchar_t* empty = L"";
    EXPECT_EQ(path::validateFileName(empty), empty);
}

TEST(PathTextFileNames, ExcludeForbiddenCharacters) {
    // In place, a double quote becomes a single quote and every other forbidden character, the
    // colon included, becomes a dot.
    std::wstring name = L"a\"b:c?";
    path::excludeNonFilenameChars(name);
    EXPECT_EQ(name, L"a'b.c.");

    std::wstring all = L"*/:<>?\\|\"";
    path::excludeNonFilenameChars(all);
    EXPECT_EQ(all, L"........'");

    std::wstring clean = L"report 2024-01.txt";
    path::excludeNonFilenameChars(clean);
    EXPECT_EQ(clean, L"report 2024-01.txt");
}

TEST(PathTextShorten, KeepsTheFileNameWhenThereIsRoom) {
    const std::wstring path = L"C:\\Users\\someone\\Documents\\Reports\\summary.txt"; // 46
    // Short enough, or an ellipsis as long as the text: unchanged.
    EXPECT_EQ(path::shortenFileName(path, 46, L"..."), path);
    // "abc" is no longer than the 3-character ellipsis, so it comes back whole before the limit of
    // 2 is weighed, where the ellipsis test below throws.
    EXPECT_EQ(path::shortenFileName(L"abc", 2, L"..."), L"abc");

    // Room for name + ellipsis + 4: only the folder part is cut, the name stays whole.
    const std::wstring shortened = path::shortenFileName(path, 30, L"...");
    EXPECT_EQ(shortened.size(), 30u);
    EXPECT_TRUE(shortened.ends_with(L"\\summary.txt")) << shortened;
    // The 30 characters are 8 from the front, the ellipsis, and 19 from the end that hold
    // "\summary.txt".
    EXPECT_EQ(shortened, L"C:\\Users...Reports\\summary.txt");

    // Exactly name + ellipsis + 4 still keeps the name.
    EXPECT_EQ(path::shortenFileName(path, 11 + 3 + 4, L"..."), L"C:...s\\summary.txt");
}

TEST(PathTextShorten, LongFileNameShortensTheWholePath) {
    const std::wstring path = L"C:\\dir\\a-very-long-file-name-indeed.txt"; // name of 32
    // Limit below name + ellipsis + 4: the whole text is cut around the ellipsis.
    const std::wstring shortened = path::shortenFileName(path, 20, L"...");
    // Name 32 + ellipsis 3 + 4 exceeds the limit 20, so the cut lies across the whole text: 9
    // characters from the front, the ellipsis and 8 from the end.
    EXPECT_EQ(shortened, L"C:\\dir\\a-...deed.txt");
    EXPECT_EQ(shortened.size(), 20u);
}

TEST(PathTextShorten, EllipsisTooLongForTheLimitThrows) {
    // A limit of 3 leaves no room beside a 3-character ellipsis for the 15-character path.
    EXPECT_THROW(path::shortenFileName(L"C:\\dir\\file.txt", 3, L"..."), std::invalid_argument);
}

TEST(PathTextParents, FindNthParentFolder) {
    // A trailing delimiter is dropped first, then the text is cut before the last delimiter.
    EXPECT_EQ(path::findParentFolder(L"C:\\a\\b\\", L'\\'), L"C:\\a");
    EXPECT_EQ(path::findParentFolder(L"C:\\a", L'\\'), L"C:");
    // n = 2 cuts two levels from C:\a\b\c, while n = 0 only drops the trailing delimiter.
    EXPECT_EQ(path::findNthParentFolder(L"C:\\a\\b\\c", L'\\', 2), L"C:\\a");
    EXPECT_EQ(path::findNthParentFolder(L"C:\\a\\b\\", L'\\', 0), L"C:\\a\\b");
    // A doubled delimiter counts once.
    EXPECT_EQ(path::findParentFolder(L"a\\\\b", L'\\'), L"a");
    // A delimiter at the very start leaves nothing, and nothing has no parent to cut.
    EXPECT_EQ(path::findParentFolder(L"\\a", L'\\'), L"");
    // The text is cut to nothing after one level, and further levels give an empty result rather
    // than an exception.
    EXPECT_EQ(path::findNthParentFolder(L"\\a", L'\\', 5), L"");
    EXPECT_EQ(path::findParentFolder(L"", L'\\'), L"");
    EXPECT_EQ(path::findNthParentFolder(L"/x/y/z", L'/', 1), L"/x/y");
    // The impl form does not drop the trailing delimiter first.
    EXPECT_EQ(path::findNthParentFolderImpl(L"a\\b\\", L'\\', 1), L"a\\b");
}

TEST(PathTextParents, ViewsPointIntoTheirArgument) {
    const std::wstring text = L"C:\\a\\b";
    // The result views the argument's storage, so it must not outlive the string.
    const std::wstring_view parent = path::findParentFolder(text, L'\\');
    EXPECT_EQ(parent.data(), text.data());
    EXPECT_EQ(parent, L"C:\\a");
}

TEST(PathTextParents, MissingDelimiterThrows) {
    try {
        (void)path::findParentFolder(L"abc", L'\\');
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // A missing delimiter throws std::logic_error with this exact message.
        EXPECT_STREQ(e.what(), "findNthAppearence - bad delimiter");
    }
    // Running out of delimiters part-way also throws.
    EXPECT_THROW((void)path::findNthParentFolder(L"a\\b", L'\\', 2), std::logic_error);
    // Only the chosen delimiter counts.
    EXPECT_THROW((void)path::findParentFolder(L"a/b", L'\\'), std::logic_error);
}

TEST(PathTextRelative, PosixByText) {
    struct Case {
        std::wstring from;
        std::wstring to;
        std::wstring expected;
    };
    // From a/b, the sibling a/c is ../c and the child a/b/c is just c, and an empty start returns
    // the target unchanged. Segments compare whole, so abc/d and ab/d share nothing and the result
    // climbs two levels.
    const Case cases[] = {
        {L"a/b", L"a/c", L"../c"},
        {L"a/b", L"a/b/c", L"c"},
        {L"a", L"a/", L""},
        {L"a/b", L"a/", L"../."},
        {L"a/b", L"a", L".."},
        {L"/a/b", L"/a/c", L"../../a/c"},
        {L"x/y", L"a/b", L"../../a/b"},
        {L"a/b/c", L"a/d/e", L"../../d/e"},
        {L"", L"a/b", L"a/b"},
        {L"abc/d", L"ab/d", L"../../ab/d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_posix::getRelativePath(c.from, c.to), c.expected)
            << c.from << L" -> " << c.to;
    }
}

} // namespace
