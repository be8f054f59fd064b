/*
 * Holds the one shared table, zero-filled and so an empty list at first.
 */
#include "screen/item_table.h"

ItemTable& Items() {
  static ItemTable table{};
  return table;
}
