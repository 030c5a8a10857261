#pragma once

// Whose plate a device shows when it comes back to its hub. While away the device kept
// showing its last plate; the hub may have been sent commands for it meanwhile.
namespace quillora::devices {

enum class Winner {
  hub,     // the hub's record of the device: sent to it as "load"
  device,  // the device's own plate: taken as a change from the page, logged and streamed
};

// A first join has no record on the hub; a rejoin keeps the hub's unless the device was
// changed by hand while away.
Winner rejoin_winner(bool first_join, bool changed_away);

}  // namespace quillora::devices
