#pragma once

// The number of cells a character takes on the terminal: 0 for combining marks and other
// zero-width characters (they join the character before them), 2 for East Asian wide and
// fullwidth characters and emoji, 1 otherwise.
class TerminalCharacterWidth {
public:
    static int of(char32_t character)
    {
        if (character >= 0x20 && character < 0x300)
            return character < 0x7F || character >= 0xA0 ? 1 : 0;
        // The CJK ideographs and Hangul syllables, the bulk of wide text.
        if ((character >= 0x4E00 && character <= 0x9FFF) || (character >= 0xAC00 && character <= 0xD7A3))
            return 2;
        return lookUp(character);
    }

private:
    static int lookUp(char32_t character);
    static int compute(char32_t character);
};
