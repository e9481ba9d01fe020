// The program's fields as the page's hidden, labelled fields, which screen
// readers read in place of the canvas.
#include <emscripten.h>

#include "screen/codepage.h"
#include "screen/web/web.h"

namespace web {

namespace {

EM_JS(void, web_describe_field, (int index, const char* name, const char* text),
      { Module.page.describeField(index, UTF8ToString(name), UTF8ToString(text)); });

EM_JS(void, web_describe_selection, (int index), { Module.page.describeSelection(index); });

}  // namespace

void DescribeFieldsIfChanged(ScreenWindow& window) {
    ReadableView& view = window.readable;
    if (!view.changed) {
        return;
    }
    for (int i = 0; i < view.fieldCount; ++i) {
        web_describe_field(i, view.fields[i].name, CodePage437ToUtf8(view.fields[i].text).c_str());
    }
    web_describe_selection(view.selected);
    view.changed = false;
}

}  // namespace web
