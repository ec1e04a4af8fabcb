// Literal shapes that cmake/cp936-launcher must store as gcc's -fexec-charset=CP936 does: converted
// when they are ordinary narrow literals, left alone otherwise. Compiled only by its test.
#define STRINGIZED(x) #x

namespace cz::charset_cases {

const char* plain = "关机";
const char* mixed = "服务器时间: 23/10/2009";
const char* digitAfter = "时1间22";  // an escape must end before the digit that follows it
const char* hexBefore = "\x41时\101间";
const char* escapes = "\"时\\间\n";
const char* concatenated =
    "上"
    "午"
    "\101";
const char* stringized = STRINGIZED(下午 "引号" '\'');
const char* euro = "€";
const char* afterComment = /* "不是" */ "是";  // "not this" 时 '
const char* raw = R"(raw "ascii" \n)";
const wchar_t* wide = L"宽字符";
const wchar_t* wideRaw = LR"x(宽")x";
const char8_t* utf8 = u8"八位";
const char16_t* utf16 = u"十六";
const char32_t* utf32 = U"三十二";
int separated = 1'000'000;  // digit separators, not character literals
char quote = '"';
char apostrophe = '\'';
const char* afterSeparated = "数";

}  // namespace cz::charset_cases
