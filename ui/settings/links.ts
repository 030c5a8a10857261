/**
 * Outgoing addresses of the help dialog. Placeholders on the reserved example.com domain
 * until the real pages are given.
 */
export const productPageUrl = 'https://example.com/quillora';
export const tippingPageUrl = 'https://example.com/quillora/coffee';

/** The product page as the footer shows it: host name and path, without the scheme. */
export const productPageText = productPageUrl.replace(/^https:\/\//, '');
