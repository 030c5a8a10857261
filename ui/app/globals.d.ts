interface Window {
  /** Set by an inline script of a pre-rendered page: take over its markup instead of rebuilding it. */
  __QUILLORA_HYDRATE__?: boolean;
}
