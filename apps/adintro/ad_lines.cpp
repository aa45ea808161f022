// The advertisement lines. The dashes and blanks are in no glyph set: they leave empty cells, so the
// telephone line shows its digits with gaps where the dashes are.
#include "ad_lines.h"

namespace adintro {

const std::array<runtime::ShortString, adLineCount> adLines = {
    "    The",        "Wraiths BBS",     "449999-555-0100", "   VyO WHQ",
    " Bleak Dist",    " mORBID Dist",    "Nightcraft Dist", "Sysop Dusk Wolf",
    " CD ROM online", "Huge Demo areas", " Tons of HPA",
};

} // namespace adintro
