// Masking of what the launcher's log panel shows: process ids, file paths and IPv4 addresses.

const MAX_LENGTH = 200;
const OCTET = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])';
const IPV4 = new RegExp(`(?<![0-9])(?<![0-9]\\.)${OCTET}(?:\\.${OCTET}){3}(?![0-9])(?!\\.[0-9])`, 'g');

export function sanitizeLogMessage(message) {
  if (typeof message !== 'string' || message === '') return 'Internal error';
  let text = message.replace(/pid=[0-9]+/gi, 'pid=***');
  text = text.replace(/(?:[A-Za-z]:\\|\/)[^\s]*/g, '[path]');
  text = text.replace(IPV4, '[IP]');
  if (text.length > MAX_LENGTH) text = `${text.slice(0, MAX_LENGTH - 3)}...`;
  return text;
}
