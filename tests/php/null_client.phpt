--TEST--
Every method on an object without a client throws the null-client error
--FILE--
<?php
class Sub extends zud_adevoded_client {
    public $a = 1;
    public array $b = [2];
    public function __construct() {}
}
$objects = [
    (new ReflectionClass('zud_adevoded_client'))->newInstanceWithoutConstructor(),
    new Sub(),
];
foreach ($objects as $c) {
    foreach ((new ReflectionClass('zud_adevoded_client'))->getMethods() as $method) {
        $m = $method->getName();
        if ($m === '__construct') continue;
        try {
            $method->getNumberOfParameters() > 0 ? $c->$m('{"credentials": ["u", [], null]}') : $c->$m();
            echo "$m: no error\n";
        } catch (Exception $e) {
            $text = get_class($e) . ' ' . $e->getCode() . ' ' . $e->getMessage();
            if ($text !== 'Exception 0 {"kind":"InvalidArgument","message":"client is a nullptr"}') echo "$m: $text\n";
        }
    }
}
var_dump($objects[1]->a, $objects[1]->b);
unset($objects);
echo "freed\n";
?>
--EXPECT--
int(1)
array(1) {
  [0]=>
  int(2)
}
freed
