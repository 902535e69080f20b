// Markup escaping for every place that builds markup from a string.

const REPLACEMENTS = [
  [/&/g, '&amp;'],
  [/</g, '&lt;'],
  [/>/g, '&gt;'],
  [/"/g, '&quot;'],
  [/'/g, '&#39;'],
];

// Safe in element text and inside a quoted attribute. It does not make an address safe: a link or
// image address must still be a trusted one.
export function esc(value) {
  let text = value === null || value === undefined ? '' : String(value);
  for (const [pattern, replacement] of REPLACEMENTS) text = text.replace(pattern, replacement);
  return text;
}
