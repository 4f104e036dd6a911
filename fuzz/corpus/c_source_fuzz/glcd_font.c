// SPDX-License-Identifier: MIT
/*
 * A 5x7 font stored one byte per column, bit 0 at the top, as the classic
 * graphics-LCD fonts are: five bytes per character.
 */
#ifndef FONT5X7_H
#define FONT5X7_H

#define FONT_WIDTH 5   /* columns of a glyph */
#define FONT_FIRST 0x20

static const unsigned char font5x7[3 * FONT_WIDTH] PROGMEM = {
	0x00, 0x00, 0x00, 0x00, 0x00, // ' ' (space)
	0x00, 0x00, 0x5F, 0x00, 0x00, // '!'
	0x7e, 0x11, 0x11, 0x11, 0x7e, // 'A', lower-case digits
};

static const char *const names[] = {"space", "bang", "0x41"};
static const int16_t kerning[] = {-1, 0, 1};

#endif
