// A zip archive of a few files, deflated by the browser (stored where it
// cannot deflate): the page's download of the designer's maps.
'use strict';

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

async function deflated(bytes) {
  if (typeof CompressionStream === 'undefined') return null;
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A local header (30 bytes) or a central directory entry (46): its
// signature, and the fields both hold, from the version needed to extract
// (at 4 and at 6) to the name's length; the rest is zero.
function zipHeader(size, signature, at, fields, nameLength) {
  const header = new DataView(new ArrayBuffer(size));
  header.setUint32(0, signature, true);
  header.setUint16(at, 20, true);
  header.setUint16(at + 4, fields.method, true);
  header.setUint32(at + 10, fields.crc, true);
  header.setUint32(at + 14, fields.packed, true);
  header.setUint32(at + 18, fields.size, true);
  header.setUint16(at + 22, nameLength, true);
  return header;
}

// Local headers with the data, then the central directory and its end
// record; each file deflated, or stored where the browser cannot deflate.
async function zipFiles(files) {
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const file of files) {
    const name = new TextEncoder().encode(file.name);
    const packed = await deflated(file.bytes);
    const data = packed || file.bytes;
    const fields = {method: packed ? 8 : 0, crc: crc32(file.bytes), packed: data.length, size: file.bytes.length};
    parts.push(zipHeader(30, 0x04034b50, 4, fields, name.length), name, data);
    const entry = zipHeader(46, 0x02014b50, 6, fields, name.length);
    entry.setUint16(4, 20, true);
    entry.setUint32(42, offset, true);
    directory.push(entry, name);
    offset += 30 + name.length + data.length;
  }
  const directorySize = directory.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...directory, end]);
}
