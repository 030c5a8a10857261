interface Window {
  /** Set by an inline script of a pre-rendered page: take over its markup instead of rebuilding it. */
  __QUILLORA_HYDRATE__?: boolean;
  /** Set by the host before any page script when a start asks for its own plate, lock or fullscreen. */
  __QUILLORA_START__?: unknown;
}
