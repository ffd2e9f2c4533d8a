// The pages' MIME container (deploy/www/mime-container.js) from the command
// line, with the arguments, outputs and statuses of mime_tool.cpp.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { ContainerRefusal, readContainer, writeContainer } from "../../deploy/www/mime-container.js";

function write([boundary, textFile, ...rest]) {
  const text = new TextDecoder().decode(readFileSync(textFile));
  const files = [];
  for (let i = 0; i + 2 < rest.length; i += 3) {
    files.push({ name: rest[i], type: rest[i + 1], bytes: new Uint8Array(readFileSync(rest[i + 2])) });
  }
  const container = boundary === "-" ? writeContainer(text, files) : writeContainer(text, files, boundary);
  process.stdout.write(container);
}

function read([file, folder]) {
  const contained = readContainer(new Uint8Array(readFileSync(file)));
  if (contained === null) process.exit(3);
  mkdirSync(folder, { recursive: true });
  writeFileSync(`${folder}/text`, contained.text);
  let list = "";
  contained.files.forEach((entry, i) => {
    writeFileSync(`${folder}/file-${i + 1}`, entry.bytes);
    list += `${Buffer.from(entry.name, "utf8").toString("hex")} ${entry.type}\n`;
  });
  writeFileSync(`${folder}/files`, list);
}

const [command, ...args] = process.argv.slice(2);
try {
  if (command === "write") write(args);
  else if (command === "read") read(args);
  else {
    process.stderr.write("usage: mime_tool.mjs write BOUNDARY TEXT_FILE [NAME TYPE FILE]... | read FILE FOLDER\n");
    process.exit(1);
  }
} catch (error) {
  if (!(error instanceof ContainerRefusal)) throw error;
  process.stderr.write(`${error.message}\n`);
  process.exit(2);
}
