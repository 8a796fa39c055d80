#include "display/palette.h"

#include "pc/pc.h"
#include "pc/vga_ports.h"

namespace {

constexpr int glyphCount = 256;
constexpr int glyphHeight = 16;
constexpr uint16_t characterSlotSize = 32;

// Sequencer and graphics controller as the font copy needs them: plane 2 alone, sequential,
// at A0000h.
void MapCharacterPlane(Pc& pc) {
  pc.video.Out16(sequencerIndexPort, 0x0402);  // map mask: plane 2 only
  pc.video.Out16(sequencerIndexPort, 0x0704);  // memory mode: sequential, odd/even off
  pc.video.Out16(graphicsIndexPort, 0x0204);   // read map select: plane 2
  pc.video.Out16(graphicsIndexPort, 0x0005);   // graphics mode: read mode 0, odd/even off
  pc.video.Out16(graphicsIndexPort, 0x0006);   // miscellaneous: A0000h-BFFFFh, text
}

// Back to the register values of the 80-column colour text mode.
void MapTextMemory(Pc& pc) {
  pc.video.Out16(sequencerIndexPort, 0x0302);  // map mask: planes 0 and 1
  pc.video.Out16(sequencerIndexPort, 0x0304);  // memory mode: odd/even
  pc.video.Out16(graphicsIndexPort, 0x0004);   // read map select: plane 0
  pc.video.Out16(graphicsIndexPort, 0x1005);   // graphics mode: odd/even
  pc.video.Out16(graphicsIndexPort, 0x0E06);   // miscellaneous: B8000h-BFFFFh, odd/even, text
}

}  // namespace

void WritePalette(Pc& pc, const PaletteData& entries) {
  pc.video.Out8(dacWriteIndexPort, 0);
  for (uint8_t component : entries) pc.video.Out8(dacDataPort, component);
}

void ReadPalette(Pc& pc, PaletteData& entries) {
  pc.video.Out8(dacReadIndexPort, 0);
  for (uint8_t& component : entries) component = pc.video.In8(dacDataPort);
}

void SetPaletteEntry(Pc& pc, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc.video.Out8(dacWriteIndexPort, index);
  pc.video.Out8(dacDataPort, red);
  pc.video.Out8(dacDataPort, green);
  pc.video.Out8(dacDataPort, blue);
}

// No interrupt may be served while the adapter shows plane 2, so they are off for each character
// and on again between characters. Only the first 16 bytes of each 32-byte slot are a glyph.
void SaveTextFont(Pc& pc, TextFont& savedFont) {
  for (int c = 0; c < glyphCount; ++c) {
    pc.DisableInterrupts();
    MapCharacterPlane(pc);
    for (int line = 0; line < glyphHeight; ++line) {
      savedFont[c * glyphHeight + line] = pc.video.ReadWindow(c * characterSlotSize + line);
    }
    MapTextMemory(pc);
    pc.EnableInterrupts();
  }
}

// AX=1110h loads a user font and adapts the character height: BH bytes per character, BL font
// block, CX characters from DX, the glyphs at ES:BP.
void RestoreTextFont(Pc& pc, const TextFont& savedFont) {
  Registers registers;
  registers.ax = 0x1110;
  registers.bx = glyphHeight << 8;  // BH = 16, BL = block 0
  registers.cx = glyphCount;
  registers.dx = 0;
  registers.esbp = savedFont.data();
  pc.video.Int10(registers);
}
