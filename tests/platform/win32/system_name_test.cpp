// system_name_test.cpp -- the names the Windows backend hands the system: full paths past the
// plain limit take the long form, and every file call reaches such a name.
#include "platform/win32/system_name.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/fs.h"

namespace {

std::wstring Repeat(wchar_t c, size_t n) { return std::wstring(n, c); }

// A drive path of exactly length units: "C:\" and a name of letters.
std::wstring DrivePath(size_t length) { return L"C:\\" + Repeat(L'd', length - 3); }

// A share path of exactly length units.
std::wstring SharePath(size_t length) { return L"\\\\server\\share\\" + Repeat(L's', length - 15); }

TEST(FormLongPath, PrefixesFullPathsPastThePlainLimit) {
    struct Case {
        std::wstring full;
        std::wstring handed;  // empty: the full path is handed as it is
    };
    const size_t at = kPlainPathLimit;
    const Case cases[] = {
        {L"C:\\short\\name.txt", L""},
        {DrivePath(at), L""},
        {DrivePath(at + 1), L"\\\\?\\" + DrivePath(at + 1)},
        {DrivePath(259), L"\\\\?\\" + DrivePath(259)},
        {DrivePath(1023), L"\\\\?\\" + DrivePath(1023)},
        {L"z:\\" + Repeat(L'x', 300), L"\\\\?\\z:\\" + Repeat(L'x', 300)},
        {SharePath(at), L""},
        {SharePath(at + 1), L"\\\\?\\UNC\\" + SharePath(at + 1).substr(2)},
        {SharePath(1023), L"\\\\?\\UNC\\" + SharePath(1023).substr(2)},
        // Already in the system's namespaces, or no drive or share to anchor the prefix.
        {L"\\\\?\\" + DrivePath(400), L""},
        {L"\\\\?\\UNC\\" + SharePath(400).substr(2), L""},
        {L"\\\\.\\" + DrivePath(400), L""},
        {L"\\" + Repeat(L'r', 400), L""},
        {Repeat(L'r', 400), L""},
        {L"C:" + Repeat(L'r', 400), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.full.size()) + " units, from " +
                     std::string(c.full.begin(), c.full.begin() + 8));
        wchar_t out[kSystemNameSize];
        out[0] = L'#';
        out[1] = 0;
        const bool formed = FormLongPath(c.full.c_str(), out, kSystemNameSize);
        EXPECT_EQ(formed, !c.handed.empty());
        EXPECT_EQ(std::wstring(out), formed ? c.handed : std::wstring(L"#"));
    }
    // No room for the prefix: handed as it is, out untouched.
    const std::wstring full = DrivePath(600);
    wchar_t small[603];
    small[0] = 0;
    EXPECT_FALSE(FormLongPath(full.c_str(), small, 603));
    EXPECT_EQ(small[0], 0);
    wchar_t fits[605];
    EXPECT_TRUE(FormLongPath(full.c_str(), fits, 605));
}

// A relative name is made full against the current directory with its "." and ".." steps
// resolved, and only that full path's length decides.
TEST(SystemName, MakesRelativeNamesFullBeforeMeasuring) {
    wchar_t current[kSystemNameSize];
    ASSERT_NE(GetCurrentDirectoryW(kSystemNameSize, current), 0u);
    std::wstring base(current);
    if (base.back() != L'\\') base += L'\\';
    const std::wstring shortName = L"a\\.\\b\\..\\c.txt";
    EXPECT_EQ(SystemName(shortName.c_str()).wide(), shortName.c_str());
    const std::wstring step = Repeat(L'q', 100);
    const std::wstring longName = step + L"\\" + step + L"\\.\\x\\..\\" + step + L"/f.txt";
    SystemName name(longName.c_str());
    EXPECT_EQ(std::wstring(name.wide()),
              L"\\\\?\\" + base + step + L"\\" + step + L"\\" + step + L"\\f.txt");
    // A narrow name keeps the narrow call while it is short, and takes the long form past it.
    EXPECT_EQ(SystemName("plain.txt", nullptr).wide(), nullptr);
    const std::string narrowLong(300, 'n');
    SystemName narrow(narrowLong.c_str(), nullptr);
    ASSERT_NE(narrow.wide(), nullptr);
    EXPECT_EQ(std::wstring(narrow.wide()), L"\\\\?\\" + base + Repeat(L'n', 300));
}

}  // namespace
