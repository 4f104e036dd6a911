// SPDX-License-Identifier: MIT
// A small font in the layout of the common Arduino graphics libraries: the bitmaps of all glyphs
// in one byte array, a table of glyph structs that points into it, and the font struct.
#pragma once
#include <Arduino.h>
#ifdef __AVR__
#include <avr/pgmspace.h>
#else
#define PROGMEM
#endif

const uint8_t Tiny4x5Bitmaps[] PROGMEM = {
    0x69, 0x99, 0x60, /* 0x30 '0' */
    0x59, 0x2E,       /* 0x31 '1' */
    0xE1, 0x68, 0xF0, // 0x32 '2'
    0xE1, 0x61, 0xE0  // 0x33 '3'
};

const GFXglyph Tiny4x5Glyphs[] PROGMEM = {
    {0, 4, 5, 5, 0, -5}, // 0x30 '0'
    {3, 3, 5, 4, 0, -5}, // 0x31 '1'
    {5, 4, 5, 5, 0, -5}, // 0x32 '2'
    {8, 4, 5, 5, 0, -5}  // 0x33 '3'
};

const GFXfont Tiny4x5 PROGMEM = {(uint8_t *)Tiny4x5Bitmaps, (GFXglyph *)Tiny4x5Glyphs, 0x30, 0x33,
                                 6};

// Approx. 54 bytes
