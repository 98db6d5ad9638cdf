// The encoding of a row's cells into bytes, against the pairing the terminal shows: printable
// ASCII eight or four cells at a time, the CP932 pairs by one table look-up, SGR only where the
// attribute changes, and the pairing of every character drawn noted for the picture. Nothing it
// writes makes the terminal wrap or scroll by itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cell.h"
#include "terminal/glyphs.h"
#include "terminal/picture.h"
#include "terminal/vt_output.h"

namespace kombalt::terminal {

class RowEncoder {
 public:
  RowEncoder(const TerminalCaps& caps, int columns);

  // The colours of the attributes, and the one the terminal was last set to.
  AttributeColours& colours() { return colours_; }

  struct Drawn {
    char* end;        // after the last byte written
    int reached;      // the column after the last one drawn
    bool cursorLost;  // an ambiguous glyph left the cursor anywhere
  };

  // Reads the picture's row (its cells, and their pairing as the terminal shows it) from character
  // start s and draws it up to column lastDrawn (-1: nothing, the pairing only): the cells s..e,
  // and on past e until a character is paired as the terminal shows it already; the pairing
  // follows.
  Drawn draw(char* p, Picture& picture, int row, int s, int e, int lastDrawn);
  // The last column a draw from character start s through e reaches, as draw goes.
  int drawnEnd(const Cell* cells, const uint8_t* was, int s, int e) const;
  // What cells lo..hi, paired as `kinds` says, take drawn, counted up to `limit` + 1.
  size_t bytesOf(const Cell* cells, const uint8_t* kinds, int lo, int hi, size_t limit) const {
    size_t n = 0;
    for (int c = lo; c <= hi && n <= limit; ++c) {
      const uint8_t ch = uint8_t(cells[c]);
      if (kinds[c] == Single) {
        n += singles_[ch].length;
      } else if (kinds[c] == Lead && c + 1 < columns_) {
        const uint64_t code = glyphs_.pairCode[ch << 8 | uint8_t(cells[c + 1])];
        n += (code >> 32 & 0xFF) +
             ((code & GlyphTables::kAmbiguousCode) && blankAfterAmbiguous_ ? 1 : 0);
      }
    }
    return n;
  }
  // Whether the bytes at columns c and c + 1 make a character the glyph table has.
  bool pairAt(const Cell* cells, int c) const {
    return c + 1 < columns_ &&
           (glyphs_.pairCode[uint8_t(cells[c]) << 8 | uint8_t(cells[c + 1])] >> 32 & 0xFF) != 0;
  }

 private:
  char* emitAmbiguous(char* p, const Cell* cells, int row, int c, const Glyph& g, bool pair,
                      int last, bool& cursorLost);

  const GlyphTables& glyphs_;
  const Glyph* singles_;  // the single-byte glyphs this terminal gets
  const int columns_;
  const bool blankAfterAmbiguous_, sure_;
  AttributeColours colours_;
};

}  // namespace kombalt::terminal
