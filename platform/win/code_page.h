#pragma once
// Single-byte code pages as the Windows conversion functions see them: the ANSI and OEM code
// pages of the running system are settable (tests switch them), and every conversion maps one
// byte to one wide character and back.

#include <array>
#include <string>
#include <string_view>

namespace win {

enum class CodePage : unsigned {
    Windows1252 = 1252,
    Dos437 = 437,
    Dos866 = 866,
};

inline constexpr CodePage defaultAnsiCodePage = CodePage::Windows1252;
inline constexpr CodePage defaultOemCodePage = CodePage::Dos437;

// The character a wide-to-byte conversion writes for what the code page cannot represent.
inline constexpr char defaultChar = '?';

// byte -> Unicode code point; bytes a code page leaves undefined map to the code point of the
// same value, as the Windows conversion does.
const std::array<char32_t, 256>& codePageTable(CodePage cp);

CodePage ansiCodePage();
CodePage oemCodePage();
void setAnsiCodePage(CodePage cp);
void setOemCodePage(CodePage cp);
// Back to Windows-1252 and 437.
void resetCodePages();

// One wide character per byte.
std::wstring multiByteToWide(CodePage cp, std::string_view bytes);
// One byte per wide unit; what the code page lacks becomes defaultChar.
std::string wideToMultiByte(CodePage cp, std::wstring_view text);

} // namespace win
