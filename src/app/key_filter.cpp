// The numeric fields take digits, "." and the editing keys; any other typed character is refused
// with a box and swallowed. Text that does not arrive as typed characters is not filtered.
#include "app/main_form.h"

namespace cz::app {

void TForm1::filterDigitKey(char& key) {
  const unsigned char c = static_cast<unsigned char>(key);
  if (c == 8 || c == 13 || c == 27 || c == '.' || (c >= '0' && c <= '9')) return;
  app().messageBox("请输入数字", "输入错误", ui::kMbOk | ui::kMbIconInformation);
  key = 0;
}

void TForm1::edt1KeyPress(char& key) { filterDigitKey(key); }
void TForm1::edt2KeyPress(char& key) { filterDigitKey(key); }
void TForm1::edt3KeyPress(char& key) { filterDigitKey(key); }

}  // namespace cz::app
