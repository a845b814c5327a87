/*
 * Checks the CSV log of boards byte for byte: CsvField quotes single values, CsvRow joins a record
 * into one CRLF-ended row, and CsvHeader names the columns in the same order.
 */
#include "cli/board_record.h"

#include <gtest/gtest.h>

namespace {

TEST(BoardRecord, FieldsAreQuotedOnlyWhereACsvReaderNeedsIt)
{
    // A comma, a quote or a line break calls for quoting, and quotes inside are doubled. Cyrillic
    // text alone does not.
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"Низкое питание устройства(1).", "Низкое питание устройства(1)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(BoardRecord, ARowHasEveryColumnOfTheHeaderEvenWhenFieldsAreEmpty)
{
    BoardRecord record;
    record.Time = "2026-12-16T09:30:05+03:00";
    record.Port = "COM5";
    record.DevicePath = "/dev/ttyUSB4";
    record.Variant = 241;
    record.ImagePath = "/fw/a,b.rom";
    record.ImageSha256 = "ab";
    record.Outcome = "failed";
    record.Message = "Ответ \"нет\"";
    record.Seconds = 12.5;

    // Type, version, write seconds and code are unset here and leave empty fields, so later
    // columns keep their places.
    EXPECT_EQ(CsvRow(record), "2026-12-16T09:30:05+03:00,COM5,/dev/ttyUSB4,241,,,\"/fw/a,b.rom\",ab,0,failed,"
                              "\"Ответ \"\"нет\"\"\",12.5,,\r\n");
    record.DeviceType = 1;
    record.DeviceVersion = 0x0100;
    // Seconds are written with one decimal, so 0.34 becomes 0.3.
    record.WriteSeconds = 0.34;
    EXPECT_NE(CsvRow(record).find(",241,1,0x0100,"), std::string::npos);
    record.Code = "port-lost";
    EXPECT_TRUE(CsvRow(record).ends_with(",12.5,0.3,port-lost\r\n")) << CsvRow(record);
    EXPECT_EQ(CsvHeader(), "time,port,device path,variant,device type,device version,image,image sha256,"
                           "pages written,outcome,message,seconds,write seconds,code\r\n");
}

}  // namespace
