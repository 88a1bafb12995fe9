// Post-processor command handlers, special records and record values, and
// the tool change, spindle and coolant commands, each on a small cutfile.
#include <algorithm>

#include "kinematics/kinematics.h"
#include "record_fixture.h"

using namespace kv;
using namespace kv_test;

namespace {

using Commands = RecordJob;

// Each character becomes one character word, with no leading word; the comment and insert records
// are built this way, while text commands use text_command below.
std::vector<word> text_words(const std::string& s) {
    std::vector<word> w;
    for (char ch : s) w.push_back(cw(ch));
    return w;
}

// A text command: the first data word is a placeholder, the text follows.
std::vector<word> text_command(const std::string& s) {
    // The integer 0 takes the place of data word 1, so the text starts at data word 2.
    std::vector<word> w{iw(0)};
    for (char ch : s) w.push_back(cw(ch));
    return w;
}

// The table shows how the integer and the real are formed. The integer takes the digits with the
// point dropped, so 12.5 gives 125 and 0.001 gives 1. Leading text is passed over and reading
// stops at the next letter, so X12Y3 gives 12. A trailing minus negates, so 7- gives -7. Text
// without digits gives 0 for both. An overlong digit string clamps the integer at 2147483647,
// while the real keeps fifteen digits.
TEST(NumericField, Values) {
    struct {
        const char* text;
        int i;
        double r;
    } cases[] = {
        {"12.5", 125, 12.5},      {"-2.5", -25, -2.5},       {"abc", 0, 0.0},          {"X12Y3", 12, 12.0},
        {"  .5", 5, 0.5},         {"7-", -7, -7.0},          {"", 0, 0.0},             {"1234567890123456789", 2147483647, 123456789012345.0},
        {"0.001", 1, 0.001},
    };
    for (const auto& c : cases) {
        // Both outputs start at -1, so a case that leaves them unset fails rather than passing on
        // a zero.
        int i = -1;
        double r = -1.0;
        parse_numeric_field(c.text, i, r);
        EXPECT_EQ(i, c.i) << c.text;
        EXPECT_DOUBLE_EQ(r, c.r) << c.text;
    }
}

TEST_F(Commands, SpecialRecordsKeepOneSlotPerCode) {
    // Data word 1 is the code, then come the text characters and the real value. Codes 5 and 9
    // each appear twice. The last record has subclass 1.
    open_records({make_record(1, 29000, 0, {iw(5), rw(1.0)}), make_record(2, 29000, 0, {iw(5), cw('A'), cw('B'), rw(2.5)}),
                  make_record(3, 29000, 0, {iw(9), rw(7.0)}), make_record(4, 29000, 1, {iw(9), rw(8.0)})});
    // Each record is handled before the next one is read. There are only four records, so there is
    // no read after the fourth.
    for (int i = 0; i < 4; ++i) {
        handle_special_record();
        if (i < 3) {
            ASSERT_FALSE(next_cldata_record());
        }
    }
    const special_record_store_t& s = special_record_store;
    EXPECT_EQ(s.slots_used, 2);
    // The second record with code 5 reuses slot 1 and overwrites its value and text, so two codes
    // fill only two slots.
    EXPECT_EQ(special_record_slot(5), 1);
    EXPECT_EQ(special_record_slot(9), 2);
    EXPECT_DOUBLE_EQ(s.values[1], 2.5);
    EXPECT_EQ(s.special_record_texts[1].str(), "AB");
    EXPECT_DOUBLE_EQ(s.values[2], 7.0);  // subclass 1 changes nothing
    EXPECT_EQ(s.current_code, 9);
}

TEST_F(Commands, SpecialRecordStoreStaysInItsTables) {
    // Code 0 and codes above MAX_SPECIAL_CODE take no slot.
    store_special_record(0, 1.0, "x");
    store_special_record(MAX_SPECIAL_CODE + 1, 1.0, "x");
    EXPECT_EQ(special_record_store.slots_used, 0);
    EXPECT_EQ(special_record_slot(MAX_SPECIAL_CODE + 1), 0);
    // Each code is stored with its own number as its value. The last code finds the table full and
    // gets no slot, yet it still becomes the current code.
    for (int code = 1; code <= MAX_SPECIAL_SLOTS + 1; ++code) store_special_record(code, code, "");
    EXPECT_EQ(special_record_store.slots_used, MAX_SPECIAL_SLOTS);
    EXPECT_EQ(special_record_slot(MAX_SPECIAL_SLOTS + 1), 0);
    EXPECT_EQ(special_record_store.current_code, MAX_SPECIAL_SLOTS + 1);
    // Code 1 already owns slot 1, so storing it again overwrites that value.
    store_special_record(1, -3.0, "again");
    EXPECT_DOUBLE_EQ(special_record_store.values[1], -3.0);
}

TEST_F(Commands, SpecialRecordsSetCycleValuesAfterTheirBlock) {
    pass1_results.unit_factor = 2.0;
    // Block 24 sets X from the hole top as it stands before the record.
    configuration_store.blklen[24] = 1;
    configuration_store.block_items[24][1] = {KEY_EXPR_ITEM + 8, 0, 10};
    configuration_store.block_texts[24][1].set("holetop");
    cycle_values.hole_top = 1.5;
    open_records({make_record(1, 29000, 0, {iw(6), rw(3.0)}), make_record(2, 29000, 0, {iw(11), rw(3.5)}),
                  make_record(3, 29000, 0, {iw(22), rw(0.25)}), make_record(4, 29000, 0, {iw(12), rw(1.25)})});
    // The first record has code 6 and value 3.0. Block 24 runs first and sees the old hole top of
    // 1.5. Only then is the value stored, scaled by the unit factor 2 to 6.0.
    handle_special_record();
    EXPECT_EQ(value_of(key_word(8)), nearest_int(1.5 * MULT(key_word(8))));  // the previous hole top
    EXPECT_DOUBLE_EQ(cycle_values.hole_top, 6.0);
    EXPECT_EQ(cycle_values.holetop_given, 1);
    // With the block emptied, the remaining records only set their values.
    configuration_store.blklen[24] = 0;
    // The records are code 11 with 3.5, which gives 4 pecks, code 22 with 0.25, which scales to a
    // peck depth of 0.5, and code 12 with 1.25, which is kept as the pitch.
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(next_cldata_record());
        handle_special_record();
    }
    EXPECT_EQ(cycle_state.number_of_pecks, 4);
    EXPECT_EQ(cycle_values.numberpecks_given, 1);
    EXPECT_DOUBLE_EQ(cycle_values.peck_depth, 0.5);
    EXPECT_EQ(cycle_values.peckdepth_given, 1);
    EXPECT_DOUBLE_EQ(cycle_values.pitch, 1.25);  // not scaled
}

TEST_F(Commands, TranslatedCommentGoesToSetupAndPrint) {
    configuration_store.spchar[5].set("{");
    configuration_store.spchar[6].set("(");
    configuration_store.intsp[2] = 0;  // comments to the setup and print files only
    // The special-character pairs are set first, and only then is derive_settings called, so that
    // translate_char sees them.
    derive_settings();
    EXPECT_EQ(translate_char('{'), '(');
    EXPECT_EQ(translate_char('x'), 'x');
    command(1044, text_words("{HELLO}"));
    handle_comment();
    // Only '{' has a pair, so the closing '}' stays as written.
    EXPECT_NE(setup_text().find("(HELLO}"), std::string::npos);
    EXPECT_EQ(tape_text(), "");
}

TEST_F(Commands, ControlCharactersOfRecordTextsBecomeBlanks) {
    configuration_store.spchar[5].set("~");
    configuration_store.spchar[6].set("\x1b");  // a translation into a control character
    derive_settings();
    // '~' translates to the escape character, which is a control character, so it ends as a blank
    // like the others. The character 0xE9 is above the control range and stays unchanged.
    for (char c : {'\n', '\r', '\0', '\x1b', '\t', '\x7f', '~'}) EXPECT_EQ(translate_char(c), ' ') << int(c);
    for (char c : {'A', '(', ')', ' ', '\xe9'}) EXPECT_EQ(translate_char(c), c) << int(c);
}

// A comment on the tape between "(" and ")": neither delimiter, nor a line
// end, may come from its text.
TEST_F(Commands, CommentTextCannotCloseItsCommentOrEndTheLine) {
    configuration_store_t& cs = configuration_store;
    cs.intsp[2] = 1;
    cs.key[29] = 37;  // message start "("
    cs.key[30] = 38;  // message end ")", linked to it
    cs.wrdrut[38] = LITERAL_ORDER_BASE + 1;
    cs.wrdrut[39] = 38;
    cs.word_formats[37][WRDLEN] = 0;  // the delimiters carry no value
    cs.word_formats[38][WRDLEN] = 0;
    // The text holds ')', '(' and a line feed. Each of them becomes a blank, giving "HELLO  G0
    // Z-99   M30" inside a single pair of delimiters.
    command(1044, text_words("HELLO) G0 Z-99 (\nM30"));
    handle_comment();
    const std::string tape = tape_text();
    EXPECT_NE(tape.find("(HELLO  G0 Z-99   M30)"), std::string::npos) << tape;
    // The only line end on the tape is the one that closes the comment block.
    EXPECT_EQ(std::count(tape.begin(), tape.end(), '\n'), 1) << tape;
    EXPECT_NE(setup_text().find("HELLO  G0 Z-99   M30"), std::string::npos);
}

TEST_F(Commands, InsertWithAmpersandWaitsForTheNextLine) {
    // The leading '&' defers the text. It is stored without the '&', so its length is 2, and
    // nothing reaches the tape yet.
    command(1046, text_words("&G5"));
    handle_insert();
    const block_interpreter_t& b = block_interpreter;
    EXPECT_EQ(b.literals_pending, 0);
    EXPECT_EQ(b.next_line_length, 2);
    EXPECT_EQ(b.next_line_text.str(), "G5");
    EXPECT_EQ(tape_text(), "");
}

TEST_F(Commands, InsertWritesAtOnce) {
    // Literals are enabled first; without them the insert text would not reach the tape.
    enable_literals();
    command(1046, text_words("M99"));
    handle_insert();
    EXPECT_EQ(block_interpreter.literals_pending, 0);
    EXPECT_NE(tape_text().find("M99"), std::string::npos);
}

TEST_F(Commands, CycleRecordKeepsAtMost200Pecks) {
    pass1_results.unit_factor = 10.0;
    std::vector<word> data{iw(153)};
    // Depth word j is -0.1 * j. The unit factor 10 makes it -j, so the 200th kept depth is -200.
    for (int j = 1; j <= 205; ++j) data.push_back(rw(-0.1 * j));
    data.push_back(rw(0.0));
    data.push_back(rw(250.0));  // feed, data word n - 2
    data.push_back(rw(0.0));
    data.push_back(rw(0.5));    // clearance, the last word
    // The record has 210 words: the cycle code, 205 depths, then 0, the feed, 0 and the clearance.
    ASSERT_EQ(data.size(), 210u);
    command(1054, data);
    ::testing::internal::CaptureStderr();
    handle_cycle();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Too many pecks"), std::string::npos);
    EXPECT_EQ(cycle_state.depth_count, 200);
    // Only 200 depths are kept, but the peck count still reports all 205 given.
    EXPECT_EQ(cycle_state.number_of_pecks, 205);
    EXPECT_EQ(cycle_state.cycle_type, 3);
    EXPECT_DOUBLE_EQ(cycle_parameters.depths[200], -200.0);
    // Both the feed and the clearance are scaled by the unit factor: 250 becomes 2500 and 0.5
    // becomes 5.
    EXPECT_DOUBLE_EQ(cycle_parameters.feed, 2500.0);
    EXPECT_DOUBLE_EQ(cycle_parameters.clearance, 5.0);
    EXPECT_EQ(pending_move_flags.cycle_pending, 1);
    EXPECT_EQ(pending_move_flags.rapid_pending, 1);
}

TEST_F(Commands, CycleRecordTypes) {
    cycle_values.numberpecks_given = 1;
    cycle_state.number_of_pecks = 9;
    // With seven words, the depths are data words 2 and 3, which are the ones before 0, feed, 0
    // and clearance.
    command(1054, {iw(168), rw(-1.0), rw(-2.0), rw(0.0), rw(100.0), rw(0.0), rw(2.0)});
    handle_cycle();
    EXPECT_EQ(cycle_state.cycle_type, 4);
    EXPECT_EQ(cycle_state.depth_count, 2);
    EXPECT_EQ(cycle_state.number_of_pecks, 9);  // given by a special record
    EXPECT_DOUBLE_EQ(cycle_parameters.feed, 95.0);  // tapping feed

    // An unknown cycle code clears the cycle type, so no cycle is left pending.
    command(1054, {iw(999), rw(-1.0), rw(100.0), rw(0.0), rw(0.0), rw(0.0), rw(2.0)});
    ::testing::internal::CaptureStderr();
    handle_cycle();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Unrecognised cycle"), std::string::npos);
    EXPECT_EQ(cycle_state.cycle_type, 0);
    EXPECT_EQ(pending_move_flags.cycle_pending, 0);  // its points are ordinary moves

    // CYCLE/OFF cancels a pending cycle without a message.
    command(1054, {iw(163), rw(5.0), rw(100.0), rw(0.0), rw(0.0), rw(2.0)});
    handle_cycle();
    EXPECT_EQ(pending_move_flags.cycle_pending, 1);
    // The code 72 alone clears the cycle set up just before it.
    command(1054, {iw(72)});
    ::testing::internal::CaptureStderr();
    handle_cycle();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cycle_state.cycle_type, 0);
    EXPECT_EQ(pending_move_flags.cycle_pending, 0);

    // A record too short for its feed and clearance reads them as 0, not
    // from the record's header.
    command(1054, {iw(163), rw(5.0)});
    handle_cycle();
    EXPECT_EQ(cycle_state.depth_count, 0);
    EXPECT_DOUBLE_EQ(cycle_parameters.feed, 0.0);
    EXPECT_DOUBLE_EQ(cycle_parameters.clearance, 5.0);
}

TEST_F(Commands, TextCommands) {
    pass1_results.unit_factor = 2.0;
    // The argument is scaled by the unit factor 2, so -2.5 becomes -5.0.
    command(1079, text_command("HOLETOP -2.5"));
    handle_text_command();
    EXPECT_DOUBLE_EQ(cycle_values.hole_top, -5.0);
    EXPECT_EQ(cycle_values.holetop_given, 1);

    // The dwell time is not scaled.
    command(1079, text_command("DRILLDWELL 1.5"));
    handle_text_command();
    EXPECT_DOUBLE_EQ(cycle_values.dwell_time, 1.5);

    // Nothing is skipped when the first argument is 9999; it is skipped when the first argument is
    // 1, and the count 3 is kept.
    command(1079, text_command("IGNORE 9999 3"));
    handle_text_command();
    EXPECT_EQ(record_loop_state.skip_records, 0);
    command(1079, text_command("IGNORE 1 3"));
    handle_text_command();
    EXPECT_EQ(record_loop_state.skip_records, 1);
    EXPECT_EQ(record_loop_state.skip_count, 3);

    set_status_flag(21, 1);
    // The mixed-case "Inc" is not recognised and leaves flag 21 set. Upper-case "INC" clears the
    // flag and gives word 7 the value 91, and "ABS" sets the flag again with 90.
    command(1079, text_command("Inc"));
    handle_text_command();
    EXPECT_EQ(get_state_flag(21), 1);
    command(1079, text_command("INC"));
    handle_text_command();
    EXPECT_EQ(get_state_flag(21), 0);
    EXPECT_EQ(value_of(7), 91);
    command(1079, text_command("ABS"));
    handle_text_command();
    EXPECT_EQ(get_state_flag(21), 1);
    EXPECT_EQ(value_of(7), 90);
}

TEST_F(Commands, TextCommandRunsTheFirstPpfunBlockWithItems) {
    // "Myfun" is looked up in lower case; the first entry of that name is
    // empty and passed over.
    enable_literals();
    // Both names are "myfun", but block PPFUN_BASE + 1 has no items. The lookup moves on to entry
    // 2, whose block writes "CALLED".
    configuration_store.ppfstr[1].set("myfun");
    configuration_store.ppfstr[2].set("myfun");
    configuration_store.blklen[PPFUN_BASE + 2] = 1;
    configuration_store.block_items[PPFUN_BASE + 2][1] = {LITERAL_ITEM, 0, 10};
    configuration_store.block_texts[PPFUN_BASE + 2][1].set("CALLED");
    command(1079, text_command("Myfun 12.5"));
    handle_text_command();
    EXPECT_DOUBLE_EQ(ppword_state.text_command_argument, 12.5);
    EXPECT_NE(tape_text().find("CALLED"), std::string::npos);
}

TEST_F(Commands, CompensationRecords) {
    struct {
        int minor;
        int state;
    } steps[] = {{24, COMPENSATION_RIGHT}, {72, COMPENSATION_OFF}, {71, COMPENSATION_RIGHT}, {8, COMPENSATION_LEFT},
                 {72, COMPENSATION_OFF}, {71, COMPENSATION_LEFT}, {5, COMPENSATION_LEFT}};
    for (const auto& s : steps) {
        command(1007, {iw(s.minor)});
        handle_cutcom();
        EXPECT_EQ(ppword_state.compensation_state, s.state) << s.minor;
        // Every cutcom record, including the off record, leaves state flag 22 at 1.
        EXPECT_EQ(get_state_flag(22), 1);
    }
}

TEST_F(Commands, FeedAndOpskip) {
    pass1_results.unit_factor = 25.4;
    // The feed is 10, and the unit factor 25.4 makes it 254. Minor word 315 turns on per-minute
    // output, and 74 turns it off.
    command(1009, {rw(10.0), iw(315)});
    handle_feedrate();
    EXPECT_DOUBLE_EQ(feed_state.feedrate, 254.0);
    EXPECT_EQ(motion_state.output_mode_flags[FEED_PER_MINUTE_FLAG], 1);
    command(1009, {rw(0.1), iw(74)});
    handle_feedrate();
    EXPECT_EQ(motion_state.output_mode_flags[FEED_PER_MINUTE_FLAG], 0);

    configuration_store.key[31] = 1;  // opskip on word "/"
    // An opskip on sets the optional-skip flag and wperm[1], and clears the forced X, Y and Z
    // output. The off record, 72, reverses all three.
    command(1012, {iw(71)});
    handle_opskip();
    EXPECT_EQ(motion_state.output_mode_flags[OPTIONAL_SKIP_FLAG], 1);
    EXPECT_EQ(motion_state.output_mode_flags[FORCE_XYZ_FLAG], 0);
    EXPECT_EQ(configuration_store.wperm[1], 1);
    command(1012, {iw(72)});
    handle_opskip();
    EXPECT_EQ(motion_state.output_mode_flags[OPTIONAL_SKIP_FLAG], 0);
    EXPECT_EQ(motion_state.output_mode_flags[FORCE_XYZ_FLAG], 1);
    EXPECT_EQ(configuration_store.wperm[1], 0);
}

// The tool length record reaches the kinematics' tool length, unscaled.
TEST_F(Commands, ToolLengthRecordSetsTheMachineToolLength) {
    pass1_results.unit_factor = 25.4;
    // The tool length is data word 7. The unit factor of 25.4 is not applied to it.
    command(1025, {rw(0), rw(0), rw(0), rw(0), rw(0), rw(0), rw(75.5)});
    dispatch_ppword_record();
    EXPECT_DOUBLE_EQ(machine_model.tool_length, 75.5);
}

TEST_F(Commands, AuxfunWithoutKeyWarns) {
    // With key 3 at 0 there is no word for the function, so a warning is written and the tape
    // stays empty.
    configuration_store.key[3] = 0;
    command(1022, {iw(8)});
    ::testing::internal::CaptureStderr();
    auxfun();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Auxillary function key not set"), std::string::npos);
    EXPECT_EQ(tape_text(), "");
}

}  // namespace
