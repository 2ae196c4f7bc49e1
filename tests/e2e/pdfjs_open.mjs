// Opens a PDF with pdfjs-dist, a reader that converts a typed password as the file's revision defines it,
// and prints its page count and the text of page 1; exits 2 on "Incorrect password", 1 on other failures.
// Usage: node pdfjs_open.mjs <pdfjs-dist folder> <file> <password>
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [dir, file, password] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(join(dir, "legacy", "build", "pdf.mjs")).href);
try {
  const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), password, verbosity: 0 }).promise;
  const page = await doc.getPage(1);
  const text = (await page.getTextContent()).items.map((i) => i.str).join(" ");
  console.log(`pages ${doc.numPages}: ${text}`);
  process.exit(0);
} catch (e) {
  console.log(`${e.name}: ${e.message}`);
  process.exit(e.name === "PasswordException" ? 2 : 1);
}
