#include "devices/rejoin.hpp"

namespace quillora::devices {

Winner rejoin_winner(bool first_join, bool changed_away) { return first_join || changed_away ? Winner::device : Winner::hub; }

}  // namespace quillora::devices
