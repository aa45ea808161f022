// Laying the picture out on the terminal's grid of pixels and sending it with the terminal's protocol.
#include "host/terminal/pixel_picture.h"

#include <algorithm>
#include <cmath>

#include "host/core/sharp_scale.h"

namespace host::tty {

// Input it cannot lay out gives a default PixelLayout, whose zero columns draw() takes as nothing
// to send.
PixelLayout layoutPicture(PixelProtocol protocol, const PixelGrid& grid, VideoSize raster) {
    PixelLayout layout;
    if (grid.columns <= 0 || grid.rows <= 0 || grid.cellWidth <= 0 || grid.cellHeight <= 0 ||
        raster.width <= 0 || raster.height <= 0 || protocol == PixelProtocol::none)
        return layout;
    const int gridWidth = grid.columns * grid.cellWidth;
    if (protocol == PixelProtocol::sixel) {
        const int gridHeight = (grid.rows - 1) * grid.cellHeight;
        const int width = grid.sixelWidth > 0 ? std::min(gridWidth, grid.sixelWidth) : gridWidth;
        const int height = grid.sixelHeight > 0 ? std::min(gridHeight, grid.sixelHeight) : gridHeight;
        // Centred in what the image may cover: the grid, or the corner of it that the terminal's largest
        // image reaches.
        layout.picture = pictureRect(width, height);
        // The rectangle is already stored in the layout by now, so a fresh one is returned to keep
        // the empty result equal to a default PixelLayout.
        if (layout.picture.width <= 0 || layout.picture.height <= 0) return {};
        layout.columns = grid.columns;
        layout.rows = grid.rows - 1;
        return layout;
    }
    const Rect area = pictureRect(gridWidth, grid.rows * grid.cellHeight);
    // Rounded to whole cells: an area 796 pixels wide over 10-pixel cells takes 80 columns. The
    // lower bound of 1 keeps a sliver from reading as an empty layout, the upper one keeps `left`
    // from going negative.
    layout.columns = std::clamp(int(std::lround(double(area.width) / grid.cellWidth)), 1, grid.columns);
    layout.rows = std::clamp(int(std::lround(double(area.height) / grid.cellHeight)), 1, grid.rows);
    layout.left = (grid.columns - layout.columns) / 2;
    layout.top = (grid.rows - layout.rows) / 2;
    // Measured against the rounded box of cells, not `area`, since that box is what the image is
    // stretched over.
    layout.factors =
        wholeScaleFactors(raster, {layout.columns * grid.cellWidth, layout.rows * grid.cellHeight});
    return layout;
}

void PixelPicture::draw(const pc::Frame& frame, const PixelGrid& grid, std::string& out) {
    const PixelLayout layout = layoutPicture(protocol_, grid, {frame.width, frame.height});
    if (layout.columns <= 0) return;
    if (protocol_ == PixelProtocol::sixel) {
        // With more than 256 colours nothing has been appended yet, so the frame is skipped whole.
        if (!indexColours(frame, indexed_)) return;
        out += "\x1b[H";
        sixel_.encode(indexed_, layout.picture, out);
        return;
    }
    out += "\x1b[";
    // Cursor positions count from 1, the layout from 0.
    out += std::to_string(layout.top + 1);
    out += ';';
    out += std::to_string(layout.left + 1);
    out += 'H';
    encodeKittyImage(frame, layout.factors, {kittyImageIds[kittyTurn_], layout.columns, layout.rows}, out);
    // Flipped before the delete, so the number deleted is the other one, which the next frame then
    // uses; the other order would delete the image just sent.
    kittyTurn_ = 1 - kittyTurn_;
    out += kittyDelete(kittyImageIds[kittyTurn_]); // the picture it replaces, once it is in
}

std::string kittyDeleteAll() {
    return kittyDelete(kittyImageIds[0]) + kittyDelete(kittyImageIds[1]);
}

} // namespace host::tty
