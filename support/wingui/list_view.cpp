/*
 * Decides from the values of one scroll bar whether it is at its bottom.
 */
#include "support/wingui/list_view.h"

bool ScrolledToBottom(const ScrollValues& bar) {
  long long left = static_cast<long long>(bar.nMax) -
                   (static_cast<long long>(bar.nPage) + static_cast<long long>(bar.nPos));
  return left <= 0;
}
