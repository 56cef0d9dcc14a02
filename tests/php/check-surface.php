<?php
// Checks that everything listing the operations agrees with the catalogue
// (c-api/include/zud_adevoded_operations.h): the PHP stub's methods in order and
// form, the public C header's declarations, and the committed arginfo header,
// which must be what the generator makes of the stub today.
//   php check-surface.php SOURCE_ROOT
$root = $argv[1] ?? dirname(__DIR__, 2);
$failures = [];

preg_match_all('/^\s*X\((\w+), (PARAMS|PLAIN)\)/m', file_get_contents("$root/c-api/include/zud_adevoded_operations.h"), $m);
$catalogue = array_combine($m[1], $m[2]);
if (count($catalogue) === 0) $failures[] = 'the catalogue lists no operation';

preg_match_all('/public function (\w+)\(([^)]*)\)/', file_get_contents("$root/php-extension/zud_adevoded.stub.php"), $m);
$stub = array_combine($m[1], $m[2]);
if (array_key_first($stub) !== '__construct') $failures[] = 'the stub does not start with __construct';
unset($stub['__construct']);
if (array_keys($stub) !== array_keys($catalogue)) {
    $failures[] = 'stub methods [' . implode(' ', array_keys($stub)) . '] differ from the catalogue [' .
        implode(' ', array_keys($catalogue)) . ']';
}
foreach ($stub as $name => $args) {
    $want = ($catalogue[$name] ?? '') === 'PARAMS' ? 'string $json_params' : '';
    if (isset($catalogue[$name]) && $args !== $want) $failures[] = "stub method $name takes ($args), not ($want)";
}

$core = ['create_client' => null, 'destroy_client' => null, 'free_string' => null, 'last_error' => null];
preg_match_all('/\bapi_(\w+)\(([^)]*)\)\s*;/', file_get_contents("$root/c-api/include/zud_adevoded_api.h"), $m);
$header = array_combine($m[1], $m[2]);
foreach ($header as $name => $args) {
    if (array_key_exists($name, $core)) continue;
    if (!isset($catalogue[$name])) {
        $failures[] = "the header declares api_$name, which the catalogue does not list";
        continue;
    }
    $want = $catalogue[$name] === 'PARAMS' ? 'ClientHandle* handle, const char* params' : 'ClientHandle* handle';
    if ($args !== $want) $failures[] = "the header declares api_$name($args), not ($want)";
}
foreach ($catalogue as $name => $form) {
    if (!isset($header[$name])) $failures[] = "the header does not declare api_$name";
}

$out = sys_get_temp_dir() . '/zud-stub-' . getmypid();
exec('bash ' . escapeshellarg("$root/scripts/gen-php-stub.sh") . ' ' . escapeshellarg($out) . ' 2>&1', $lines, $rc);
if ($rc !== 0) {
    $failures[] = "the stub generator failed:\n" . implode("\n", $lines);
} elseif (file_get_contents("$out/zud_adevoded_arginfo.h") !== file_get_contents("$root/php-extension/src/zud_adevoded_arginfo.h")) {
    $failures[] = 'php-extension/src/zud_adevoded_arginfo.h is not what the stub gives; run scripts/gen-php-stub.sh';
}
@unlink("$out/zud_adevoded_arginfo.h");
@rmdir($out);

foreach ($failures as $f) fwrite(STDERR, "check-surface: $f\n");
echo $failures ? "FAILED\n" : "ok: " . count($catalogue) . " operations agree\n";
exit($failures ? 1 : 0);
