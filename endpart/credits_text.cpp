/*
 * Supplies the words of the scroller as a fixed table, which FillCreditsText copies line by line
 * into credits.text before the first frame. An entry's index is the value credits.line has while
 * RenderGlyphRow draws it, 32 pixel rows per entry. The scroll ends when that counter reaches 70,
 * with entries 55 to 69 filling the 480 rows, so the blanks after entry 53 let the last words
 * leave the screen first. Text moved down by more than one entry would still be visible at the
 * end.
 */
#include "endpart/credits_text.h"

namespace {

// Must be the full 39 spaces, since FillCreditsText copies 39 bytes from each entry without
// looking at its length. An empty line is drawn like any other: its glyphs overwrite the two
// bottom rows, which still hold old pixels after the buffer moves up.
constexpr std::string_view BLANK = "                                       ";

}  // namespace

// Member lines: the handle right-aligned in nine columns, " d ", two roles
// joined by "e". Greetings: " d " and a name, some with a reason.
const std::array<std::string_view, CREDITS_SHOWN_LINES> CreditsLines = {
    "            fffffffffffffff            ",  // 0
    "            f V E L D A N f            ",
    "            f    TEAM     f            ",
    "            fffffffffffffff            ",
    BLANK,
    "           PRESENTED TO YOU            ",  // 5
    BLANK,
    "THEIR [ST DEMO CALLED K A Vf WE HOPE   ",
    "YOU ENJOYED THIS AND PLEASE VOTE FOR US",
    BLANK,
    "                      THANX            ",  // 10
    BLANK,
    " VELDAN MEMBERLISTg                    ",
    "ddddddddddddddddddd                    ",
    BLANK,
    "      ROQ d CODEeDESIGN                ",  // 15
    "  TALVINO d CODEeTOOLS                 ",
    "     BRUM d GRAPHICSeLOGOS             ",
    "   OSWINK d MUSICeSOUND                ",
    "    DRAVO d ORGANIZINGeSUPPORT         ",
    BLANK,  // 20
    " IF YOU ARE INTERESTED IN JOIN US OR   ",
    " SOMETHING ELSE CONTACT USg            ",
    BLANK,
    " EdMAIL ADDRESSg                       ",
    BLANK,  // 25
    "          VELDAN EXAMPLEfORG           ",
    BLANK,
    " AND HERE COMES THE GREETINGS LISTg    ",
    BLANK,
    " d ZELMORIC CREW                       ",  // 30
    " d KVASTEK FOR THE LONG NIGHTS         ",
    " d ORBIDALE                            ",
    " d FRONTAXIS SOFT                      ",
    " d MERIVONE TEAM FOR THE TRACKER       ",
    " d QUILBERT AND HIS AMIGA              ",  // 35
    " d THE YANVOST BROTHERS                ",
    " d PELGRUNE                            ",
    " d VORTOMAX FOR THE MODEM              ",
    " d ISKELDOR                            ",
    " d NUBRIANT GRAPHICS                   ",  // 40
    " d SOLVEKKA                            ",
    " d TRAXELON FOR THE BEER               ",
    " d HEMULAND CODERS                     ",
    " d UMBRAVEL                            ",
    " d ALL OUR SWAPPERS                    ",  // 45
    BLANK,
    " AND ALL COMPUTER FREAK ALL OVER WORLD ",
    BLANK,
    " IF YOU THINK YOU ARE A TALENTED       ",
    " CODER GRAPHICIAN OR MUSICIAN AND YOU  ",  // 50
    " WANT TO JOIN US CONTACT DRAVOf        ",
    BLANK,
    "                    GOOD BYE           ",
    BLANK, BLANK, BLANK, BLANK, BLANK, BLANK,  // 54..59
    BLANK, BLANK, BLANK, BLANK, BLANK, BLANK,  // 60..65
    BLANK, BLANK, BLANK, BLANK, BLANK, BLANK,  // 66..71
};
