#pragma once
// The page menu of the program's own pages. The engine's menu offers Back, Forward, Stop and Reload
// there, and a reload of the toolbar, say, would leave it out of step with the program. Own pages
// keep only the items that edit text in a field.

#include <webkit2/webkit2.h>

namespace host::gtk {

// Takes every item but the editing ones out of `menu`, with the separators that no longer part
// anything; false when nothing is left to show.
bool keep_editing_items(WebKitContextMenu* menu);

}  // namespace host::gtk
