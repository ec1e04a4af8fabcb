// Both path fields are filled through the one dialog, which starts from the last chosen file.
#include "app/main_form.h"

namespace cz::app {

void TForm1::chooseFileInto(ui::Edit& pathField) {
  if (OpenDialog1.execute()) pathField.setText(OpenDialog1.fileName);
}

void TForm1::btn1Click() { chooseFileInto(Edit1); }
void TForm1::Button1Click() { chooseFileInto(Edit2); }

// A file dropped on a path field or its button fills the field, as choosing it does; the dialog
// keeps the name it last gave.
void TForm1::fileDroppedInto(ui::Edit& pathField, const Text& path) { pathField.setText(path); }

}  // namespace cz::app
