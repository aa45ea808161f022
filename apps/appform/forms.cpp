// The three questionnaires' fields (row, column, cells, label) and the fill that writes a form's answers.
#include "forms.h"

#include <array>
#include <span>

#include "field_entry.h"
#include "runtime/runtime.h"
#include "screen/palette.h"
#include "screen/text_mode.h"
#include "screen/uncrunch.h"
#include "screens/screens.h"

namespace appform {

namespace {

// One answer's place on a form screen. cells is passed to readField as the maximum length, so the
// entry ends by itself once that many characters are in.
struct Field {
    std::uint8_t row, column, cells;
    const char* label; // the first field, the initials, has none: it names the file
};

// A view of one questionnaire: the spans own nothing and point at the namespace-level arrays
// below. fillForm indexes answers with positions from fields, so answers must be at least as long.
struct Form {
    CrunchedScreen screen;
    const char* baseName;
    std::span<const Field> fields;
    std::span<runtime::ShortString> answers;
};

// The order here is both the order of asking and the order of lines in the file. The initials must
// stay first, because fillForm takes entry 0 as the file extension.
constexpr std::array bbsFields = {
    Field{14, 48, 3, nullptr},         Field{16, 27, 12, "Handle: "},       Field{18, 29, 12, "BBS name: "},
    Field{20, 31, 15, "BBS number: "}, Field{24, 39, 15, "Voice number: "}, Field{26, 31, 9, "Country: "},
    Field{28, 44, 9, "Area: "},        Field{30, 36, 2, "Nodes: "},         Field{32, 45, 4, "Up for: "},
    Field{34, 50, 3, "Callers PD: "},  Field{39, 1, 3, "Get files: "},
};

constexpr std::array coderFields = {
    Field{16, 56, 3, nullptr},        Field{18, 27, 12, "Handle: "},     Field{20, 30, 12, "Real name: "},
    Field{22, 35, 23, "Email: "},     Field{24, 33, 37, "Lang: "},       Field{26, 63, 1, "Share code? "},
    Field{28, 75, 1, "Code sound? "}, Field{30, 55, 1, "Help others? "}, Field{32, 48, 2, "Coding for: "},
};

constexpr std::array musicianFields = {
    Field{16, 57, 3, nullptr},    Field{18, 27, 12, "Handle: "},          Field{20, 31, 12, "Real name: "},
    Field{22, 34, 24, "Email: "}, Field{24, 45, 3, "Format: "},           Field{26, 49, 24, "Style: "},
    Field{28, 49, 12, "Alone? "}, Field{30, 55, 1, "Uses own samples? "},
};

// Sized from the field tables, so adding a field makes room for its answer. Old answers remain
// between forms until readField clears each one.
std::array<runtime::ShortString, bbsFields.size()> bbsAnswers;
std::array<runtime::ShortString, coderFields.size()> coderAnswers;
std::array<runtime::ShortString, musicianFields.size()> musicianAnswers;

runtime::ShortString answerBaseName;
runtime::TextFile answerFile;

void fillForm(const Form& form) {
    screen::setTextMode(screen::colourText80 + screen::font8x8);
    // Black before the picture is unpacked, so that it is not seen being drawn and appears only
    // with the fade.
    screen::blackPalette();
    uncrunchScreen(form.screen, {0, pc::colourTextSegment});
    screen::fadeIn();

    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const Field& field = form.fields[i];
        readField(field.column, field.row, field.cells, form.answers[i]);
    }

    answerBaseName = form.baseName;
    // Initials ABC in the coder form give coderapp.ABC.
    runtime::ShortString fileName = answerBaseName + "." + form.answers[0];
    runtime::assign(answerFile, fileName.view());
    runtime::rewrite(answerFile);
    // Starts at 1: entry 0 has a null label and is already in the file name.
    for (std::size_t i = 1; i < form.fields.size(); ++i)
        runtime::writeln(answerFile, (runtime::ShortString(form.fields[i].label) + form.answers[i]).view());
    runtime::close(answerFile);
}

} // namespace

// The temporary Form lives until fillForm returns. sizeof gives the whole picture's length because
// screens.h declares the array with its size.
void bbsForm() {
    fillForm({{bbsFormScreen, sizeof bbsFormScreen}, "bbsapp", bbsFields, bbsAnswers});
}
void coderForm() {
    fillForm({{coderFormScreen, sizeof coderFormScreen}, "coderapp", coderFields, coderAnswers});
}
void musicianForm() {
    fillForm({{musicianFormScreen, sizeof musicianFormScreen}, "musoapp", musicianFields, musicianAnswers});
}

} // namespace appform
