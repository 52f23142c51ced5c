/*
 * Checks keptProxyNote: the way out is chosen first by which file is at fault and then, for the
 * program file, by the cause. An interpreter or loader at fault always asks for that file to be
 * installed. Each note's before text embeds the given reason, and its value and after text stay
 * empty.
 */
#include "controller/program_file_notes.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A file that the program needs is installed, whatever keeps it from being started; the program
// file itself is copied in (again, as a new file), given its execute permission, let execute on its
// file system, saved again, or waited for.
TEST(ProgramFileNotesTest, TheWayOutFollowsWhoseFaultItIsThenTheCause) {
    using enum ProgramFault;
    // Expected way out for each pair of cause and faulty file; a pair not listed is not checked.
    const struct {
        ProgramFault fault;
        FaultyFile whose;
        const char* wayOut;
    } cases[] = {
        {missing, FaultyFile::program, "copy the new build in"},
        {notAFile, FaultyFile::program, "copy the new build in"},
        {noInterpreter, FaultyFile::program, "copy the new build in"},
        {noExecution, FaultyFile::program, "allow execution on its file system"},
        {notExecutable, FaultyFile::program, "make it executable (chmod +x)"},
        {windowsLineEnd, FaultyFile::program, "save the script with Unix line ends"},
        {beingCopied, FaultyFile::program, "wait until the copy ends"},
        {leftIncomplete, FaultyFile::program, "remove it and copy the new build in again"},
        {missing, FaultyFile::interpreter, "install the interpreter"},
        {notAFile, FaultyFile::interpreter, "install the interpreter"},
        {noInterpreter, FaultyFile::interpreter, "install the interpreter"},
        {noExecution, FaultyFile::interpreter, "install the interpreter"},
        {notExecutable, FaultyFile::interpreter, "install the interpreter"},
        {windowsLineEnd, FaultyFile::interpreter, "install the interpreter"},
        {missing, FaultyFile::loader, "install the program loader"},
        {notAFile, FaultyFile::loader, "install the program loader"},
        {noExecution, FaultyFile::loader, "install the program loader"},
        {notExecutable, FaultyFile::loader, "install the program loader"},
    };
    for (const auto& c : cases) {
        // Built from the two enum numbers, so each case has its own reason, used both as the trace
        // label and as the text that before must contain word for word.
        const std::string why = "the cause " + std::to_string(static_cast<int>(c.fault)) +
                                " of file " + std::to_string(static_cast<int>(c.whose));
        SCOPED_TRACE(why);
        const TrayNote note = keptProxyNote({c.fault, c.whose, why});
        EXPECT_EQ(note.wayOut.toStdString(), c.wayOut);
        EXPECT_EQ(note.before.toStdString(), "the running proxy is kept while " + why);
        // A note for a kept proxy carries no value and no after text, whatever the cause.
        EXPECT_EQ(note.value, std::nullopt);
        EXPECT_EQ(note.after, QString());
    }
}

} // namespace
