// node gltf_validate.js VALIDATOR_FOLDER FILE...: the Khronos glTF validator's report of each
// file, one JSON line per file: {"file", "errors", "warnings", "infos", "messages"}.
const path = require('path');
const fs = require('fs');
const validator = require(path.resolve(process.argv[2], 'node_modules', 'gltf-validator'));

(async () => {
    for (const file of process.argv.slice(3)) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
            maxIssues: 100,
            externalResourceFunction: () => Promise.reject(new Error('no external resources')),
        });
        const issues = report.issues;
        console.log(JSON.stringify({
            file,
            errors: issues.numErrors,
            warnings: issues.numWarnings,
            infos: issues.numInfos,
            messages: issues.messages.map((m) => `${m.severity} ${m.code} ${m.pointer || ''} ${m.message}`),
        }));
    }
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
