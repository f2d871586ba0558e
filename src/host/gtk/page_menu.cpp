/*
 * Trims an engine context menu down to its text-editing actions. A classifier decides which stock
 * actions count as editing. One pass over the menu's items then collects everything else, along
 * with separators that would lead, trail or come in twos, and removes them all at once.
 */
#include "host/gtk/page_menu.h"

#include <vector>

namespace host::gtk {
namespace {

// True for the stock actions that act on a text field or its spelling; every other action falls to
// the default and is dropped.
bool edits_text(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return true;
    default: return false;
  }
}

}  // namespace

bool keep_editing_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> unwanted;
  bool after_item = false;                   // a separator only stands between two kept items
  WebKitContextMenuItem* pending = nullptr;  // the separator waiting for the next kept item
  // Removals are gathered and made after the loop, because removing items while walking the menu's
  // own item list would change that list under the walk.
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      // A separator goes when no kept item precedes it or one is already pending, so a run of
      // separators collapses to one. Example: Copy, sep1, Back, sep2, Paste leaves Copy, sep1,
      // Paste, since sep2 finds sep1 pending.
      if (!after_item || pending) {
        unwanted.push_back(item);
      } else {
        pending = item;
      }
      continue;
    }
    if (edits_text(webkit_context_menu_item_get_stock_action(item))) {
      after_item = true;
      pending = nullptr;
    } else {
      unwanted.push_back(item);
    }
  }
  // A separator still pending at the end has no kept item after it and would trail the menu.
  if (pending) unwanted.push_back(pending);
  for (WebKitContextMenuItem* item : unwanted) webkit_context_menu_remove(menu, item);
  // Counted after removal, so a menu holding only non-editing items and separators gives false.
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace host::gtk
