/*
 * Splits CSV text into records strictly: a fault in the format fails the running test instead of
 * being tolerated. Where parsing cannot go on, the records completed so far are returned.
 */
#include "testing/csv_reader.h"

#include <gtest/gtest.h>

namespace testing_support {

Records ReadCsv(const std::string& text) {
    Records records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "unterminated quoted field";
                    return records;
                }
                if (text[i] == '"') {
                    // Two quotes in a row stand for one: "a""b" in the text gives a"b. A single
                    // quote ends the field.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                // These checks record a failure and keep the character, so parsing goes on.
                EXPECT_NE(text[i], '"') << "quote in an unquoted field";
                EXPECT_NE(text[i], '\n') << "bare LF";
                field += text[i++];
            }
        }
        record.push_back(field);
        field.clear();
        if (i < text.size() && text[i] == ',') {
            // After "a," and CRLF the next round reads an empty field, so a trailing comma yields
            // one.
            ++i;
        } else if (text.compare(i, 2, "\r\n") == 0) {
            i += 2;
            records.push_back(record);
            record.clear();
        } else {
            ADD_FAILURE() << "expected a comma or CRLF at " << i;
            return records;
        }
    }
    // Only text that stops right after a comma gets here with a record begun; other missing ends
    // fail above.
    EXPECT_TRUE(record.empty()) << "last record not ended by CRLF";
    return records;
}

}  // namespace testing_support
