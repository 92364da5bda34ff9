// filetime_test.cpp -- DOS times, time records against system times, and setting the times of
// files and directories on disk.
#include "platform/filetime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "support/test_files.h"

namespace {

// Exercises the conversions between packed DOS times, broken-down TimeRecords and 64-bit
// SystemTimes, then stamps real files and reads the stamps back. Record builds the expected values
// with unlisted fields zero, and ExpectSameClock compares two records down to the second. The disk
// tests share a fixture whose temporary folder holds the entries: each writes or creates an entry,
// sets its time through SetTime or SetPathTime, and looks it up again with FindFile. An open file
// is closed before the second lookup, so that the lookup sees the final state.
TimeRecord Record(int32_t year, uint32_t month, int32_t day, uint32_t hour, uint32_t minute,
                  uint32_t second) {
    TimeRecord r = {};
    r.year = year;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.minute = minute;
    r.second = second;
    return r;
}

// Leaves out fraction, weekday and dayOfYear, because the conversions treat these differently; a
// test that cares about them checks them itself.
void ExpectSameClock(const TimeRecord& actual, const TimeRecord& expected) {
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
}

TEST(DosTime, FieldsComeOutOfTheirBitsAndGoBack) {
    struct Case {
        uint32_t dos;
        TimeRecord record;
    };
    const Case cases[] = {
        {0x00210000, Record(1980, 1, 1, 0, 0, 0)},
        // 2024-02-29 23:59:58: year 44, month 2, day 29, hour 23, minute 59, second 58/2.
        {(44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u,
         Record(2024, 2, 29, 23, 59, 58)},
        {(127u << 25) | (12u << 21) | (31u << 16), Record(2107, 12, 31, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dos);
        TimeRecord r = {};
        // The two fields get values that no case expects, so the checks below can tell a field
        // that TimeFromDos resets from one it leaves alone: fraction must drop to 0, weekday must
        // stay 5.
        r.fraction = 99;
        r.weekday = 5;
        TimeFromDos(r, c.dos);
        ExpectSameClock(r, c.record);
        EXPECT_EQ(r.fraction, 0);
        EXPECT_EQ(r.weekday, 5u);  // left as it was
        EXPECT_EQ(TimeToDos(r), c.dos);
    }
}

TEST(DosTime, OddSecondsRoundDownAndTheYearWrapsAfter2107) {
    // Seconds are stored halved in five bits, so 59 becomes 29 and would read back as 58.
    EXPECT_EQ(TimeToDos(Record(1980, 1, 1, 0, 0, 59)), 0x00210000u | 29u);
    EXPECT_EQ(TimeToDos(Record(2107, 1, 1, 0, 0, 0)) >> 25, 127u);
    // The year field has seven bits counted from 1980: 2107 gives 127, while 2108 gives 128, whose
    // set bit is shifted out of the 32-bit value and leaves 0.
    EXPECT_EQ(TimeToDos(Record(2108, 1, 1, 0, 0, 0)) >> 25, 0u);
}

TEST(TimeRecords, ClearTimeMarksARecordUnset) {
    TimeRecord r = Record(2000, 1, 1, 0, 0, 0);
    ClearTime(r);
    EXPECT_EQ(r.year, 0);
}

TEST(TimeRecords, LeapYears) {
    struct Case {
        int32_t year;
        bool leap;
    };
    // 1900 and 2100 divide by 100 but not by 400, so they are common years; 2000 divides by 400
    // and is a leap year.
    const Case cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
    }
}

// Each record breaks one field and keeps the rest valid, so a failing case points at the one range
// check concerned. The day limit depends on month and year: day 29 fails in February 2023, and day
// 31 fails in April.
TEST(TimeRecords, InvalidDatesDoNotConvert) {
    const TimeRecord cases[] = {
        Record(2024, 0, 10, 12, 0, 0),  // month 0
        Record(2024, 5, 0, 12, 0, 0),   // day 0
        Record(2024, 13, 1, 12, 0, 0),  // month 13
        Record(2023, 2, 29, 12, 0, 0),  // no 29 February
        Record(2024, 4, 31, 12, 0, 0),  // April has 30 days
        Record(2024, 1, 1, 24, 0, 0),   // hour 24
    };
    for (const TimeRecord& r : cases) {
        SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
        SystemTime t = 12345;
        EXPECT_FALSE(TimeToSystem(r, &t));
    }
}

// The day of the year counts from 0, so 1 January is 0 and 29 February is 31 + 28 = 59. The first
// of March is 59 in 2023 but 60 in 2024, and 31 December 2024 is 365. Weekdays count from Sunday
// as 0, which makes Thursday 29 February 2024 a 4.
TEST(TimeRecords, SystemTimesComeBackAsTheSameWallClockWithTheDayOfYear) {
    struct Case {
        TimeRecord record;
        int32_t dayOfYear;
        uint32_t weekday;
    };
    const Case cases[] = {
        {Record(2024, 2, 29, 12, 0, 0), 59, 4},   {Record(2023, 3, 1, 12, 0, 0), 59, 3},
        {Record(2024, 3, 1, 12, 0, 0), 60, 5},    {Record(2024, 1, 1, 12, 30, 10), 0, 1},
        {Record(2024, 12, 31, 12, 0, 0), 365, 2}, {Record(1980, 1, 1, 12, 0, 0), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.record.year << "-" << c.record.month << "-" << c.record.day);
        SystemTime t = 0;
        ASSERT_TRUE(TimeToSystem(c.record, &t));
        TimeRecord back = {};
        TimeFromSystem(back, t);
        ExpectSameClock(back, c.record);
        EXPECT_EQ(back.dayOfYear, c.dayOfYear);
        EXPECT_EQ(back.weekday, c.weekday);
        EXPECT_EQ(back.fraction, 0);
    }
}

TEST(TimeRecords, TheFractionTravelsBelowTheSecond) {
    TimeRecord r = Record(2021, 6, 15, 8, 7, 6);
    r.fraction = 1234567;  // 0.1234567 s
    SystemTime t = 0;
    ASSERT_TRUE(TimeToSystem(r, &t));
    SystemTime whole = 0;
    // The same clock time without its fraction gives the base for the subtraction, so the
    // difference is the fraction alone, in units of 100 ns. Since r has lost its fraction from
    // here on, the last check has to spell the number out.
    r.fraction = 0;
    ASSERT_TRUE(TimeToSystem(r, &whole));
    EXPECT_EQ(t - whole, 1234567u);
    TimeRecord back = {};
    TimeFromSystem(back, t);
    ExpectSameClock(back, r);
    EXPECT_EQ(back.fraction, 1234567);
}

TEST(TimeRecords, SystemTimesCountHundredNanosecondsSince1601) {
    // 1970-01-01 00:00:00 UTC, the UNIX epoch, read as local time and back.
    const SystemTime epoch = 116444736000000000ull;
    // The constant is 134774 days of 86400 seconds, times 10000000 units a second. The local
    // fields depend on the machine's time zone, so they are not compared; the round trip has to
    // return the same number in whichever zone the test runs.
    TimeRecord local = {};
    TimeFromSystem(local, epoch);
    SystemTime back = 0;
    ASSERT_TRUE(TimeToSystem(local, &back));
    EXPECT_EQ(back, epoch);
}

class FileTimes : public ::testing::Test {
  protected:
    void SetUp() override { BuildLeadByteTable(gLeadByteTable); }

    bool Look(const std::string& path, FoundFile& found) {
        // The records are marked unset before the search, so a time that FindFile does not fill in
        // cannot pass for a real one.
        ClearTime(found.modifiedTime);
        ClearTime(found.creationTime);
        ClearTime(found.accessTime);
        return FindFile(path.c_str(), nullptr, found);
    }

    TempDir dir_;
};

TEST_F(FileTimes, SetTimeWithOnlyTheModificationTimeLeavesTheOthers) {
    std::string path = dir_.Join("dated.txt");
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    FoundFile before;
    ASSERT_TRUE(Look(path, before));

    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, true));
    TimeRecord modified;
    // The second is even, so the trip through the DOS form loses nothing and the dosDateTime check
    // further down can be exact.
    TimeFromDos(modified, TimeToDos(Record(2001, 9, 8, 7, 6, 4)));
    TimeRecord unset;
    ClearTime(unset);
    // A null pointer and a cleared record are the two ways to ask for a time to be left alone;
    // this call uses both.
    EXPECT_TRUE(f.SetTime(&modified, nullptr, &unset));
    ASSERT_TRUE(f.Close());

    FoundFile after;
    ASSERT_TRUE(Look(path, after));
    ExpectSameClock(after.modifiedTime, modified);
    EXPECT_EQ(after.dosDateTime, TimeToDos(modified));
    // Creation times are not compared: neither Linux nor Wine on it keeps one of its own.
    EXPECT_EQ(after.rawAccessed, before.rawAccessed);
}

TEST_F(FileTimes, ARecordThatDoesNotConvertLeavesTheTimeAsItWas) {
    std::string path = dir_.Join("kept.txt");
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    FoundFile before;
    ASSERT_TRUE(Look(path, before));
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), nullptr, false, true));
    TimeRecord monthZero;
    // This packs year 2020, month 0, day 5. TimeFromDos passes the zero month on unchecked, and
    // the conversion to a system time is what refuses it.
    TimeFromDos(monthZero, (40u << 25) | (0u << 21) | (5u << 16));
    // The result is not checked here; what counts is that the raw modification time on disk comes
    // out unchanged.
    f.SetTime(&monthZero, nullptr, nullptr);
    ASSERT_TRUE(f.Close());
    FoundFile after;
    ASSERT_TRUE(Look(path, after));
    EXPECT_EQ(after.rawModified, before.rawModified);
}

// A read-only entry is opened for its times with the protection lifted and gets the same
// attributes back.
void DateReadOnlyEntry(const std::string& path, uint32_t readOnly) {
    // A failed ASSERT in this helper returns from the helper alone, and the calling test goes on
    // with its next statement.
    ASSERT_TRUE(SetAttributes(path.c_str(), nullptr, readOnly));
    uint32_t attributes = GetAttributes(path.c_str(), nullptr);
    ASSERT_NE(attributes & kAttrReadOnly, 0u);

    TimeRecord modified;
    TimeFromDos(modified, TimeToDos(Record(1999, 12, 31, 23, 58, 0)));
    SetPathTime(path.c_str(), nullptr, &modified, nullptr, nullptr);

    FoundFile found;
    ClearTime(found.modifiedTime);
    ASSERT_TRUE(FindFile(path.c_str(), nullptr, found));
    ExpectSameClock(found.modifiedTime, modified);
    // The comparison uses the attributes read back before dating, not the ones asked for, because
    // a system need not report exactly the set it was given.
    EXPECT_EQ(GetAttributes(path.c_str(), nullptr), attributes);
    // Lifting the protection at the end leaves an entry that can be deleted with the temporary
    // folder.
    EXPECT_TRUE(ClearAttributes(path.c_str(), nullptr));
}

TEST_F(FileTimes, SetPathTimeDatesAReadOnlyFileAndKeepsItReadOnly) {
    std::string path = dir_.Join("sealed.txt");
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    DateReadOnlyEntry(path, kAttrReadOnly | kAttrArchive);
}

TEST_F(FileTimes, SetPathTimeDatesAReadOnlyDirectoryAndKeepsItReadOnly) {
    std::string path = dir_.Join("sealed");
    ASSERT_TRUE(MakeDirectories(path));
    // The result is ignored on purpose of the probe that follows: the attribute is set, read back,
    // and the test is skipped where it did not stick.
    SetAttributes(path.c_str(), nullptr, kAttrDirectory | kAttrReadOnly);
    if ((GetAttributes(path.c_str(), nullptr) & kAttrReadOnly) == 0)
        GTEST_SKIP() << "this system keeps no read-only attribute on directories";
    DateReadOnlyEntry(path, kAttrDirectory | kAttrReadOnly);
    EXPECT_TRUE(IsDirectoryAttributes(GetAttributes(path.c_str(), nullptr)));
}

TEST_F(FileTimes, SetPathTimeOnAMissingNameChangesNothing) {
    std::string path = dir_.Join("absent");
    TimeRecord modified;
    TimeFromDos(modified, 0x00210000);
    SetPathTime(path.c_str(), nullptr, &modified, nullptr, nullptr);
    // Setting a time must not create the entry as a side effect.
    EXPECT_FALSE(PathExists(path));
}

}  // namespace
