#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// What the two text formats of compilers' output share: one record a line, each a letter and then
// hexadecimal digit pairs.

// Calls take(number, text) for every line that is not blank, the line's end (LF or CR LF) and
// trailing blanks cut off; lines are counted from 1.
void ForEachRecordLine(std::string_view text, const std::function<void(std::size_t, std::string_view)>& take);

// The bytes that the digit pairs spell; RecordError naming the line for an odd count or a
// character that is no hexadecimal digit.
std::vector<uint8_t> RecordBytes(std::size_t line, std::string_view digits);

// How a format turns the sum of a record's bytes into its checksum: Intel HEX takes the two's
// complement, S-records the ones' complement.
enum class SumComplement { Ones, Twos };

// RecordError naming the line unless the record's last byte is the checksum of those before it.
void CheckRecordSum(std::size_t line, const std::vector<uint8_t>& bytes, SumComplement complement);
