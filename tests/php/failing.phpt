--TEST--
A gRPC status from the service is thrown as the JSON error
--SKIPIF--
<?php if (!getenv('ZUD_TEST_FAILING_PORT')) die('skip no test service'); ?>
--FILE--
<?php
$c = new zud_adevoded_client(getenv('ZUD_TEST_HOST'), (int) getenv('ZUD_TEST_FAILING_PORT'), getenv('ZUD_TEST_CERT'));
foreach (['list_boreholes' => '["", ["u", [], null]]', 'get_borehole_count' => '{"credentials": ["u", [], null]}'] as $m => $p) {
    try {
        $c->$m($p);
        echo "no error\n";
    } catch (Exception $e) {
        echo get_class($e), ' ', $e->getCode(), ' ', $e->getMessage(), "\n";
    }
}
?>
--EXPECT--
Exception 0 {"kind":"NotFound","message":"no \"boreholes\" here"}
Exception 0 {"kind":"InvalidArgument","message":"bad filter"}
