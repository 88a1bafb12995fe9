// The built-in message texts: their count and order, the line counts of the
// messages of several lines, and texts kept exactly as they stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppnsub/ppnsub.h"
#include "runtime/runtime.h"

using namespace kv;

// Rows numbered 0 continue the message above them. The extra lines of the eleven messages checked
// in RegisteredTable add up to 61, and 246 messages plus 61 gives the 307 rows. Because last
// starts at 10, the first numbered row must be above 10.
TEST(BuiltinMessages, CountAndOrder) {
    const auto rows = builtin_messages();
    ASSERT_EQ(rows.size(), 307u);
    int messages = 0;
    int last = 10;
    for (const builtin_message_line& row : rows) {
        if (row.number == 0) continue;
        ++messages;
        EXPECT_GT(row.number, last) << "numbers ascend";
        last = row.number;
    }
    EXPECT_EQ(messages, 246);
    EXPECT_EQ(rows.front().number, 11);
    EXPECT_EQ(rows.back().number, 344);
    EXPECT_EQ(std::string(rows.back().text), "Waiting for another run of the tapes of %(A) to finish");
    // Each stored text, continuation rows included, must fit in 132 characters.
    for (const builtin_message_line& row : rows) EXPECT_LE(std::string(row.text).size(), 132u) << row.text;
}

namespace {
std::string line_of(int n, int k) {
    const int line = message_table.message_first_line[n] + k - 1;
    return std::string(message_table.message_lines[line].view());
}
}  // namespace

TEST(BuiltinMessages, RegisteredTable) {
    int status = 0;
    // The units and the table are set up before the built-in texts are registered; status is not
    // checked here.
    init_units(status);
    init_message_table(status);
    register_builtin_messages();
    // The next free line must be 318, which is 307 rows past a first line of 11.
    EXPECT_EQ(message_table.message_next_line, 10 + 307 + 1);

    // The extra lines sum to 15+12+9+4+10+4+3+1+1+1+1 = 61.
    const struct { int n, lines; } multi[] = {{11, 16}, {12, 13}, {180, 10}, {218, 5}, {235, 11},
                                               {236, 5}, {251, 4}, {252, 2}, {271, 2}, {273, 2}, {276, 2}};
    for (const auto& m : multi) EXPECT_EQ(message_table.message_line_count[m.n], m.lines) << m.n;
    int defined = 0;
    // This must equal the 246 numbered rows, so a number registered twice would leave the count
    // short.
    for (int n = 11; n <= MAXMSG; ++n) defined += message_table.message_line_count[n] > 0;
    EXPECT_EQ(defined, 246);
    // Each listed number must have no lines.
    for (int n : {14, 30, 59, 100, 177, 178, 182, 185, 222, 230, 231, 313, 400})
        EXPECT_EQ(message_table.message_line_count[n], 0) << n;

    // Spacing, quotes and spelling stand as shipped; trailing blanks are stored.
    const struct { int n, k; const char* text; } texts[] = {
        {13, 1, "Quilor Kelvaron Version 1.1 "},
        {44, 1, "Enter part name "},
        {107, 1, "Warning(pass1):  No Units Record in cldata file"},
        {138, 1, "Warning(auxfun):  Auxillary function key not set"},
        {176, 1, " |   %(A-67)|"},
        {212, 1, "Error: expression \"%(A)\" is incorrect"},
        {226, 1, "Syntax error at or near \"%(A)\""},
        {235, 3, "  "},
        {252, 1, "Error: keyword \"%(A)\" is now obselete."},
        {262, 1, "Warning: axis direction reversal. Please refer to the \"What''s new document\""},
        {273, 2, " You may wish to reconsider your strategy."},
        {275, 1, "Error: limits have been exceeded for rotary  angles"},
        {276, 1, "Error: KELVaron upgrage required"},
        {285, 1, "\"call block\" is not allowed in user blocks"},
    };
    for (const auto& t : texts) {
        std::string want(t.text);
        // Stored lines are padded with blanks to MSGLEN, so the expected text is padded the same
        // way before comparing.
        want.resize(MSGLEN, ' ');
        EXPECT_EQ(line_of(t.n, t.k), want) << t.n;
    }
    // In " |   %(A-67)|" the '%' is the sixth character, counted from 1. Message 31's first line
    // must give 0.
    EXPECT_EQ(message_table.message_line_format_pos[message_table.message_first_line[176]], 6);
    EXPECT_EQ(message_table.message_line_format_pos[message_table.message_first_line[31]], 0);
}

TEST(BuiltinMessages, WrittenBoxes) {
    int status = 0;
    init_units(status);
    init_message_table(status);
    register_builtin_messages();
    // Argument slots fill message 12's box in order: int 1 is the blocks, real 1 is the time
    // (shown as 12.3), real 2 is the tape length and int 2 is the characters.
    set_message_int_arg(1, 1234);
    set_message_real_arg(1, 12.25);
    set_message_real_arg(2, 3.0);
    set_message_int_arg(2, 56789);
    ::testing::internal::CaptureStderr();
    // Each of message 12's 13 lines is written to stderr as one line, with trailing blanks
    // dropped.
    issue_message(12);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "         *****************************************\n"
              "         *                                       *\n"
              "         *  POSTPROCESSING TERMINATED            *\n"
              "         *                                       *\n"
              "         *  NUMBER OF BLOCKS           1234      *\n"
              "         *                                       *\n"
              "         *  TOTAL TIME                 12.3      *\n"
              "         *                                       *\n"
              "         *  TAPE LENGTH (FEET)          3.0      *\n"
              "         *                                       *\n"
              "         *  NUMBER OF CHARACTERS      56789      *\n"
              "         *                                       *\n"
              "         *****************************************\n");
    ::testing::internal::CaptureStderr();
    issue_message(235);
    const std::string usage = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(usage.substr(0, 66), "To run kelvaron type :\n kelvaron <control> <cutfile> <switches>\n \n");
    std::size_t lines = 0;
    for (char ch : usage) lines += ch == '\n';
    // The 11 newlines match the 11 lines of message 235.
    EXPECT_EQ(lines, 11u);

    // String slot 1 fills the %(A) field of message 11.
    set_message_string_arg(1, "BRKT-A");
    ::testing::internal::CaptureStderr();
    issue_message(11);
    const std::string header = ::testing::internal::GetCapturedStderr();
    lines = 0;
    for (char ch : header) lines += ch == '\n';
    EXPECT_EQ(lines, 16u);
    // The leading newline in the search text makes the match start at the beginning of an output
    // line.
    EXPECT_NE(header.find("\n-----------------------------                            BRKT-A"), std::string::npos);
}

// The message file installed for users to start from holds every built-in
// text, line for line: read as a message file it gives the table that the
// built-in texts give.
TEST(BuiltinMessages, InstalledMessageFileMatchesBuiltinTexts) {
    int status = 0;
    init_units(status);
    init_message_table(status);
    register_builtin_messages();
    // The built-in lines are copied out by message number because reading the file refills the
    // same table.
    std::vector<std::vector<std::string>> builtin(MAXMSG + 1);
    for (int n = 1; n <= MAXMSG; ++n)
        for (int k = 1; k <= message_table.message_line_count[n]; ++k) builtin[n].push_back(line_of(n, k));

    int unit = -1;
    // The file is found relative to the test data directory, and the test stops if it cannot be
    // opened.
    open_unit(unit, std::string(KELVARON_TEST_DATA) + "/../docs/kelvaron.msg", OPEN_READ, FORM_TEXT, status);
    ASSERT_EQ(status, 0);
    ::testing::internal::CaptureStderr();
    // Problems found while reading the file go to stderr, so an empty capture means none were
    // found.
    read_message_file(unit, status);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    filclo(unit, status);
    EXPECT_EQ(errors, "");
    for (int n = 1; n <= MAXMSG; ++n) {
        // ASSERT stops the test on a count mismatch, so the line loop never indexes past
        // builtin[n].
        ASSERT_EQ(message_table.message_line_count[n], static_cast<int>(builtin[n].size())) << "message " << n;
        for (int k = 1; k <= message_table.message_line_count[n]; ++k)
            EXPECT_EQ(line_of(n, k), builtin[n][static_cast<std::size_t>(k - 1)]) << "message " << n << " line " << k;
    }
}
