--TEST--
The information page lists support, version and revision
--FILE--
<?php
ob_start();
phpinfo(INFO_MODULES);
$page = ob_get_clean();
foreach (['zud_adevoded support => enabled', 'zud_adevoded Version => 3.18.1'] as $row) {
    var_dump(str_contains($page, $row));
}
var_dump(preg_match('/^zud_adevoded Revision => [0-9a-f]{12}$/m', $page));
var_dump(phpversion('zud_adevoded'));
var_dump(get_extension_funcs('zud_adevoded'));
?>
--EXPECT--
bool(true)
bool(true)
int(1)
string(6) "3.18.1"
array(0) {
}
