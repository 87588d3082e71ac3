/*
 * Declares the entry points of the harlix-inspect subcommands, which share one shape: an argument
 * count, an argument vector and an int result that serves as the exit status. Because the
 * subcommand's own name is not counted, argv[0] is the first real argument and not a program name.
 * Commands that are split over several functions pass the remaining arguments on in the same form,
 * and the two editor helpers also take a locale.
 */
#pragma once

// A forward declaration is enough, since the locale is only passed by reference here. A file that
// creates or reads one needs the full Qt header.
class QLocale;

// Each takes the arguments after its own name.
namespace harlix::inspect {
int parseCommand(int argc, char** argv);
int ovpnCommand(int argc, char** argv);
int buildCommand(int argc, char** argv);
int storeCommand(int argc, char** argv);
int engineCheckCommand(int argc, char** argv);
int probeCommand(int argc, char** argv);
int proxyModeCommand(int argc, char** argv);
int backendCommand(int argc, char** argv);
int editCommand(int argc, char** argv);
int logCommand(int argc, char** argv);
int settingsCommand(int argc, char** argv);
int speedCommand(int argc, char** argv);
int l10nCommand(int argc, char** argv);
int pingCommand(int argc, char** argv);
int qrCommand(int argc, char** argv);
int designCommand(int argc, char** argv);
int classifyCommand(int argc, char** argv);
// `imported list` arrives as argc 1 with argv[0] "list"; a bare `imported` arrives as argc 0, so
// argv[0] may be read only after a count check.
int importedCommand(int argc, char** argv);
int subsCommand(int argc, char** argv);
int lineCommand(int argc, char** argv);
int configsCommand(int argc, char** argv);
int linksCommand(int argc, char** argv);
int backupCommand(int argc, char** argv);
int vpnCommand(int argc, char** argv);
int selectionCommand(int argc, char** argv);
int shellCommand(int argc, char** argv);
int shellKitCommand(int argc, char** argv);  // chrome, latin-digits, ltr-run (called by shellCommand)
int trayCommand(int argc, char** argv);
int quitCommand(int argc, char** argv);
int bootCommand(int argc, char** argv);
int blocksCommand(int argc, char** argv);
int blocksRowCommand(int argc, char** argv);       // `blocks row` (called by blocksCommand)
int blocksLineNoteCommand(int argc, char** argv);  // `blocks line-note` (called by blocksCommand)
int blocksHeaderCommand(int argc, char** argv);    // `blocks header`
int blocksOrbCommand(int argc, char** argv);       // `blocks orb`
int blocksSwipeCommand(int argc, char** argv);     // `blocks swipe`
int editorCommand(int argc, char** argv);
int editorSheetCommand(int argc, char** argv,
                       const QLocale& locale);  // `editor sheet` (called by editorCommand)
int editorShowCommand(int argc, char** argv, const QLocale& locale);  // `editor show`
int connectCommand(int argc, char** argv);
int shellNavCommand(int argc, char** argv);  // `shell nav` (called by shellCommand)
int noticesCommand(int argc, char** argv);
int onboardingCommand(int argc, char** argv);
int logsScreenCommand(int argc, char** argv);
int settingsScreenCommand(int argc, char** argv);
int addCommand(int argc, char** argv);
int actionsCommand(int argc, char** argv);
int columnCommand(int argc, char** argv);
int speedScreenCommand(int argc, char** argv);
int tvCommand(int argc, char** argv);
int desklistCommand(int argc, char** argv);
int tabstripCommand(int argc, char** argv);
}  // namespace harlix::inspect
